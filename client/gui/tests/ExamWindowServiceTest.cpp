// The exam window offscreen against the real exam service on port 0: whole
// exams from the login to the stored result, the mock exam, the lost service.
#include <QComboBox>
#include <QPushButton>
#include <map>

#include <gtest/gtest.h>

#include "client/gui/QuestionCell.h"
#include "client/gui/tests/ClientWindowSupport.h"
#include "common/db/Tables.h"
#include "server/service/tests/ServiceFixture.h"

namespace vm {
namespace {

using test::Click;
using test::Find;
using test::TextOf;

class ExamWindowServiceTest : public test::ServiceFixture {
protected:
    void TearDown() override {
        exam.reset();
        ServiceFixture::TearDown();
    }
    void Open(const std::string& seat, const std::string& name) {
        exam = std::make_unique<CExam>(LoginRequest{0x7F000001, name, seat},
                                       test::FastOptions(Port(), locks));
        ASSERT_TRUE(exam->Initialise());
        exam->show();
    }
    QAbstractButton* Button(int id) { return Find<QAbstractButton>(exam.get(), id); }
    // Answers the shown question with these letters through its controls.
    void Answer(const std::string& letters) {
        const int first = TextOf(exam.get(), CExam::IDC_SECTION) == "三、" ? CExam::IDC_MULTIPLE_A
                          : TextOf(exam.get(), CExam::IDC_SECTION) == "二、" ? CExam::IDC_TRUE
                                                                              : CExam::IDC_SINGLE_A;
        for (char letter : letters) Click(Button(first + (letter - 'A')));
    }
    std::map<std::string, std::string> StoredRow(const std::string& seat) {
        std::map<std::string, std::string> row;
        CADOConn db;
        db.OpenConnection(kServerDb);
        auto rows = db.QueryRows("select * from examinee where 座位号=?", kServerDb, {seat});
        for (const char* column : {kColScore, kColTimeUsed, kColHandInTime, kColStatus})
            row[column] = rows->IsNull(column) ? "<null>" : rows->GetCollect(column);
        db.CloseConnection();
        return row;
    }

    test::LockCounter locks;
    std::unique_ptr<CExam> exam;
};

// Every question of a type carries the same answer, so the result of the
// answers below is known whatever the draw: single choice A (3 points), the
// first one answered B; true/false B (2 points), the first answered A;
// multiple choice AC (4 points), the first answered ACD and the second left
// with one box: 9 x 3 + 4 x 2 + 3 x 4 = 47.
TEST_F(ExamWindowServiceTest, FormalExamHandedInAndReviewed) {
    Execute("update question set 分值='3' where 题型='单选题'");
    Execute("update question set 答案='B' where 题型='判断题'");
    Execute("update question set 答案='AC', 分值='4' where 题型='多选题'");
    OpenAndStart(Settings("统一卷", "期末考试"));
    for (MsgAnswer review : {MsgAnswer::Yes, MsgAnswer::No}) {
        SCOPED_TRACE(review == MsgAnswer::Yes ? "review" : "no review");
        const std::string seat = review == MsgAnswer::Yes ? "3" : "4";
        exam.reset();
        messages.Clear();
        Open(seat, review == MsgAnswer::Yes ? "王五" : "赵六");
        EXPECT_EQ(TextOf(exam.get(), CExam::IDC_BANNER), "***有限公司\n期末考试");
        ASSERT_TRUE(WaitForStatus(seat, kStatusLoggedIn));
        Click(exam.get(), CExam::IDC_START);
        ASSERT_TRUE(WaitForStatus(seat, kStatusAnswering));
        const std::map<std::string, std::vector<std::string>> answers = {
            {"一、", {"B", "A"}}, {"二、", {"A", "B"}}, {"三、", {"ACD", "A", "AC"}}};
        std::map<std::string, std::size_t> seen;
        for (int n = 1; n <= 20; ++n) {
            ASSERT_EQ(exam->ShownQuestion(), n);
            const std::string section = TextOf(exam.get(), CExam::IDC_SECTION);
            const auto& list = answers.at(section);
            Answer(list[std::min(seen[section]++, list.size() - 1)]);
            if (n < 20) Click(exam.get(), CExam::IDC_NEXT);
        }
        messages.QueueAnswer(MsgAnswer::Yes);  // "您确定要交卷!"
        messages.QueueAnswer(review);
        Click(exam.get(), CExam::IDC_HAND_IN);
        ASSERT_TRUE(WaitForStatus(seat, kStatusDone));
        ASSERT_GE(messages.Messages().size(), 2u);
        EXPECT_EQ(messages.Messages()[0].text, "您确定要交卷!");
        EXPECT_EQ(messages.Messages()[1].text, "您这次考试得分为：47分，\n\n是否进入考试查看窗口？");
        const auto row = StoredRow(seat);
        EXPECT_EQ(row.at(kColScore), "47");
        EXPECT_EQ(row.at(kColStatus), kStatusDone);
        EXPECT_EQ(row.at(kColHandInTime), exam->Session().LastHandIn()->handInTime);

        if (review == MsgAnswer::No) {
            // The exit: the window ends, client.mdb is emptied.
            EXPECT_EQ(exam->GetOutcome(), CExam::Outcome::Exit);
            EXPECT_TRUE(test::StoredAnswers().empty());
            continue;
        }
        // The review starts on question 1: the examinee's and the reference
        // answer; ticks and crosses; only "退出" leads out.
        EXPECT_EQ(exam->ShownQuestion(), 1);
        EXPECT_EQ(TextOf(exam.get(), CExam::IDC_YOUR_ANSWER), "您的答案：B");
        EXPECT_EQ(TextOf(exam.get(), CExam::IDC_REFERENCE), "参考答案：A");
        EXPECT_TRUE(Find(exam.get(), CExam::IDC_EXIT)->isVisible());
        EXPECT_FALSE(Find(exam.get(), CExam::IDC_HAND_IN)->isVisible());
        EXPECT_FALSE(Find(exam.get(), CExam::IDC_COUNTDOWN)->isVisible());
        const auto mark = [&](int n) { return Find<QuestionCell>(exam.get(), 1100 + n)->CurrentMark(); };
        const auto right = QuestionCell::Mark::Correct, wrong = QuestionCell::Mark::Wrong;
        for (int n : {1, 11, 16, 17}) EXPECT_EQ(mark(n), wrong) << n;
        for (int n : {2, 10, 12, 15, 18, 20}) EXPECT_EQ(mark(n), right) << n;
        Click(exam.get(), 1117);  // the multiple-choice question left with one box
        EXPECT_EQ(TextOf(exam.get(), CExam::IDC_YOUR_ANSWER), "您的答案：");
        EXPECT_EQ(TextOf(exam.get(), CExam::IDC_REFERENCE), "参考答案：AC");
        Click(exam.get(), CExam::IDC_NEXT);  // nothing is saved in the review
        EXPECT_EQ(TextOf(exam.get(), CExam::IDC_YOUR_ANSWER), "您的答案：AC");
        Click(exam.get(), CExam::IDC_EXIT);
        EXPECT_EQ(exam->GetOutcome(), CExam::Outcome::Exit);
        EXPECT_EQ(RowOf(seat).status, kStatusDone);
    }
}

TEST_F(ExamWindowServiceTest, MockExamSendsStartAndEndOnly) {
    OpenAndStart(Settings("随机卷", ""));
    Open("2", "李四");
    EXPECT_EQ(TextOf(exam.get(), CExam::IDC_BANNER), "***有限公司\nQuorvane");
    Find<QComboBox>(exam.get(), CExam::IDC_CHOICE)->setCurrentIndex(1);
    Click(exam.get(), CExam::IDC_START);
    ASSERT_TRUE(WaitForStatus("2", kStatusAnswering));
    messages.QueueAnswer(MsgAnswer::Yes);  // "您确定要交卷!"
    messages.QueueAnswer(MsgAnswer::Yes);  // review
    Click(exam.get(), CExam::IDC_HAND_IN);
    EXPECT_TRUE(exam->Session().InReview());
    ASSERT_TRUE(WaitForStatus("2", ""));  // answering ended: the status is cleared
    Click(exam.get(), CExam::IDC_EXIT);
    for (const auto& e : Events()) EXPECT_NE(e.values.status, kStatusDone);
    EXPECT_EQ(StoredRow("2").at(kColScore), "<null>");
}

// The service goes away while the examinee answers: the heartbeat fails, the
// message is shown and the program ends, with the answers kept in client.mdb.
TEST_F(ExamWindowServiceTest, FailedHeartbeatEndsTheProgramKeepingTheAnswers) {
    OpenAndStart();
    Open("5", "孙七");
    Click(exam.get(), CExam::IDC_START);
    Answer("A");
    Click(exam.get(), CExam::IDC_NEXT);
    service->Stop();
    ASSERT_TRUE(test::WaitFor([&] { return exam->GetOutcome() != CExam::Outcome::Open; }));
    EXPECT_EQ(exam->GetOutcome(), CExam::Outcome::EndProgram);
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].text, "发送心跳包失败，将退出程序！");
    EXPECT_EQ(messages.Messages()[0].caption, "提示");
    exam.reset();  // the window is destroyed as the program ends
    const auto answers = test::StoredAnswers();
    ASSERT_EQ(answers.size(), 20u);
    EXPECT_EQ(answers[0], "A");
}

}  // namespace
}  // namespace vm
