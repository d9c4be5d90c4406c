/*
 * Gives the exam service port from the environment when it holds a valid number, else the
 * protocol's default, with a message for an invalid set value.
 */
#include "common/gui/ServicePort.h"

#include <cstdlib>
#include <string>

#include "common/protocol/Protocol.h"
#include "common/text/LeadingNumber.h"
#include "common/ui/Messages.h"

namespace vm::gui {

std::uint16_t ServicePortFromEnvironment() {
    const char* text = std::getenv("VELMORA_PORT");
    if (!text || !*text) return proto::kServicePort;
    const std::string value(text);
    const long long port = LeadingInteger(value);
    // Digits only rules out signs, blanks and letters; the range rules out 0 and 70000; "08080"
    // passes as 8080.
    if (value.find_first_not_of("0123456789") != std::string::npos || port < 1 || port > 65535) {
        ShowMessage("环境变量 VELMORA_PORT 不是有效的端口号：" + value + "，使用端口 5561。");
        return proto::kServicePort;
    }
    return static_cast<std::uint16_t>(port);
}

}  // namespace vm::gui
