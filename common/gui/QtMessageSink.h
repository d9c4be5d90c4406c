// The desktop programs' side of the message interface: every message is a
// modal message box with the exact text and caption, "确定" or "是"/"否", and the
// icon asked for. Called from a thread other than the user-interface thread,
// it hands the box to that thread and waits for the answer.
#pragma once

#include <memory>

#include <QMessageBox>

#include "common/ui/Messages.h"

namespace vm::gui {

// The message box for `message` (not shown), over `parent`.
std::unique_ptr<QMessageBox> BuildMessageBox(const Message& message, QWidget* parent);

class QtMessageSink : public IMessageSink {
public:
    MsgAnswer Show(const Message& message) override;
};

}  // namespace vm::gui
