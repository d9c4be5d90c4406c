// The exam service step as the program runs it: the service opens with the six
// texts, starts on its button, and ends (with interim removed) when the
// administrator confirms leaving.
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "common/db/Tables.h"
#include "server/app/ServiceStep.h"
#include "server/service/tests/BankFixture.h"
#include "tests/support/QtTestHelpers.h"

namespace vm {
namespace {

class ServiceStepTest : public test::BankFixture {};

QPushButton* ButtonNamed(QWidget* w, const QString& text) {
    for (auto* b : w->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

TEST_F(ServiceStepTest, RunsTheServiceUntilLeavingIsConfirmed) {
    AddNumberedQuestions(kTypeSingle, 3, "单");
    AddExaminee("张三", "1");
    QString state;
    bool leftOnNo = true;
    test::WhenModalOpens([&](QWidget* w) {
        ButtonNamed(w, "开始考试")->click();
        for (auto* label : w->findChildren<QLabel*>()) state += label->text();
        messages.QueueAnswer(MsgAnswer::No);
        ButtonNamed(w, "结束考试服务")->click();
        leftOnNo = !w->isVisible();
        messages.QueueAnswer(MsgAnswer::Yes);
        ButtonNamed(w, "结束考试服务")->click();
    });
    RunPlainExamServiceWindow(ExamSettings{"2", "", "", "期末考试", "30", "统一卷"}, 0);
    EXPECT_TRUE(state.startsWith("考试服务正在端口 ")) << state.toStdString();
    EXPECT_FALSE(leftOnNo);
    EXPECT_EQ(QueryText("select count(*) from sqlite_master where name='interim'"), "0");
    EXPECT_EQ(messages.Messages().size(), 2u);  // the two questions
}

}  // namespace
}  // namespace vm
