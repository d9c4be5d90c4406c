/*
 * Splits a stream into lines numbered from 1, drops a trailing carriage return, and leaves out
 * blank and comment lines.
 */
#include "common/text/EntryLines.h"

namespace vm {

std::vector<EntryLine> EntryLines(std::istream& in) {
    std::vector<EntryLine> entries;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before any line is skipped, so numbers match the lines of the file.
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        entries.push_back({number, std::move(line)});
    }
    return entries;
}

}  // namespace vm
