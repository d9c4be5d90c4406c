// Small line-based files written by people: the settings file, exam-load's
// list of examinees.
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace vm {

struct EntryLine {
    int number = 0;  // the line's number in the file, from 1, for messages
    std::string text;
};

// The entries of such a file, one a line: lines end in "\n" or "\r\n";
// blank lines and lines starting with "#" are skipped.
std::vector<EntryLine> EntryLines(std::istream& in);

}  // namespace vm
