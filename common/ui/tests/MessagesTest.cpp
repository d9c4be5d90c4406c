/*
 * Drives ShowMessage and AskYesNo, then reads back what reached the fixture's messages object: the
 * caption substitution, and answers taken from the queue.
 */
#include "common/ui/Messages.h"
#include "tests/support/TestDir.h"

namespace vm {
namespace {

class MessagesTest : public test::TestDir {};

TEST_F(MessagesTest, EmptyCaptionBecomesProgramName) {
    SetProgramName("Client");
    // With no caption given, this message's caption becomes the program name set just above,
    // "Client".
    ShowMessage("连接服务器失败");
    ShowMessage("导入表格无数据！", "提示");
    auto m = messages.Messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].caption, "Client");
    EXPECT_EQ(m[1].caption, "提示");
    EXPECT_EQ(m[1].text, "导入表格无数据！");
}

TEST_F(MessagesTest, YesNoAnswersComeFromTheQueueAndDefaultToNo) {
    messages.QueueAnswer(MsgAnswer::Yes);
    EXPECT_TRUE(AskYesNo("确认?", "提醒"));
    // The one queued Yes was used by the first question, so this one finds the queue empty and
    // gets No.
    EXPECT_FALSE(AskYesNo("确认?", "提醒"));
    auto m = messages.Messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(m[0].icon, MsgIcon::Question);
}

}  // namespace
}  // namespace vm
