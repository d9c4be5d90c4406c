// A test folder with the shipped server.mdb and helpers that fill its
// question bank and examinee list.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/db/CADOConn.h"
#include "tests/support/TestDir.h"

namespace vm::test {

struct QuestionRow {
    std::string type;
    std::string stem;
    std::string answer = "A";
    std::optional<std::string> a = "甲", b = "乙", c = "丙", d = "丁";
    std::string points = "2";
};

class BankFixture : public TestDir {
protected:
    void SetUp() override;

    // Adds questions in one transaction.
    void AddQuestions(const std::vector<QuestionRow>& rows);
    // n questions of one type with stems prefix + "0", prefix + "1", ...
    void AddNumberedQuestions(const std::string& type, int n, const std::string& prefix);
    void AddExaminee(const std::string& name, const std::string& seat,
                     const std::optional<std::string>& status = std::nullopt);
    // Examinees 1 to count in one transaction: 编号 i, 姓名 "考生i", 座位号 "i".
    void AddNumberedExaminees(int count);

    // Runs a statement on server.mdb; fails the test when it does not run.
    void Execute(const std::string& sql, const std::vector<DbValue>& params = {});
    // The first field of the first row of a query, read as text ("" when none).
    std::string QueryText(const std::string& sql, const std::vector<DbValue>& params = {});
    long CountRows(const std::string& table);
};

}  // namespace vm::test
