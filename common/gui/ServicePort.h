// The exam service's TCP port as both desktop programs use it: 5561, unless
// the environment variable VELMORA_PORT names another (tests that run beside
// each other, or a second service on one machine).
#pragma once

#include <cstdint>

namespace vm::gui {

// VELMORA_PORT when it holds a port number from 1 to 65535 (decimal digits
// only, leading zeros allowed); 5561 when it is unset or empty. Any other value is shown in a
// message ("环境变量 VELMORA_PORT 不是有效的端口号：…，使用端口 5561。") and
// gives 5561.
std::uint16_t ServicePortFromEnvironment();

}  // namespace vm::gui
