// The captions of the system's messages (an empty caption is the program's
// name, see Messages.h).
#pragma once

namespace vm {

inline constexpr const char* kCaptionNotice = "提示";
inline constexpr const char* kCaptionReminder = "提醒";
inline constexpr const char* kCaptionWarning = "警告";
// The exam window's own messages (the examinee's result after the hand-in).
inline constexpr const char* kCaptionExam = "考试系统提示";
// Every failure of an import of a workbook.
inline constexpr const char* kCaptionImportFailure = "Yirn提示";

}  // namespace vm
