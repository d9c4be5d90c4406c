// The six texts of the exam settings, in the order the administration hands
// them to the exam service.
#pragma once

#include <string>

namespace vm {

struct ExamSettings {
    std::string singleCount;     // "单选题" per paper, decimal digits or empty
    std::string trueFalseCount;  // "判断题" per paper
    std::string multipleCount;   // "多选题" per paper
    std::string examName;        // optional title, any text
    std::string timeLimit;       // minutes, decimal digits as typed
    std::string paperType;       // "统一卷", "AB卷" or "随机卷"
};

}  // namespace vm
