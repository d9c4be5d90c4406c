// How the client reads the paper message it receives. The exam service
// always sends well-formed papers, but another peer may not: the client reads
// any paper the way it always has, without rejecting it for its form. The
// first character is the random-paper flag (anything but "0" means a random
// paper); the number of questions is the number of "{" after it; a missing
// "|" or "}" gives an empty field, and the text stays where it was.
#pragma once

#include <string_view>

#include "common/protocol/Paper.h"
#include "common/protocol/Result.h"

namespace vm {

// Reads the payload of a paper message (GB18030). Fails only for a paper the
// exam window cannot show: bytes that are no GB18030 text, or more questions
// than the grid has cells.
Result<proto::Paper> ReadPaperPayload(std::string_view payload);

}  // namespace vm
