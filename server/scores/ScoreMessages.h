// Texts of the messages of the score management (their caption is
// kCaptionNotice, common/ui/Captions.h).
#pragma once

namespace vm::scores::msg {

inline constexpr const char* kExportEmpty = "成绩列表为空，无数据导出!";
// Followed by the file name and the reason.
inline constexpr const char* kExportWriteFailed = "导出文件写入失败：";

inline constexpr const char* kClearEmpty = "成绩数据已为空。";
inline constexpr const char* kClearConfirm = "确认要删除考生的成绩吗?\n\n一旦删除将无法恢复！";
inline constexpr const char* kClearFailed = "清空成绩失败，成绩数据没有改变。";

// A query of the examinee table failed on an open database; followed by the
// database's description.
inline constexpr const char* kReadFailed = "读取成绩数据失败：";

}  // namespace vm::scores::msg
