/*
 * Builds the examinee list from one of two sources, chosen by the file name's suffix compared
 * without regard to case, so "x.MDB" also takes the database path. A database gives the rows of
 * the examinee table, read through a scoped connection. A text file gives its "seat|name" lines.
 * The first open, query or line error ends the read with a message naming the source, and no
 * partial list is returned.
 */
#include "tools/exam-load/ExamineeList.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "common/db/ScopedConnection.h"
#include "common/db/Tables.h"
#include "common/text/EntryLines.h"

namespace vm::load {
namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           std::equal(tail.rbegin(), tail.rend(), text.rbegin(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

}  // namespace

Result<std::vector<Examinee>> ReadExaminees(const std::string& from) {
    std::vector<Examinee> examinees;
    if (EndsWith(from, ".mdb")) {
        ScopedConnection db(from);
        if (!db.IsOpen()) return Fail("cannot open " + from + ": " + db.LastError());
        try {
            auto rows = db.QueryRows(kSqlSelectExaminees, from);
            if (!rows->IsOpen()) return Fail("cannot read the examinees of " + from);
            for (; !rows->IsEOF(); rows->MoveNext())
                examinees.push_back({rows->GetCollect(kColSeat), rows->GetCollect(kColName)});
        } catch (const DbError& e) {
            return Fail(std::string("cannot read the examinees of ") + from + ": " + e.what());
        }
        return examinees;
    }
    std::ifstream in(from);
    if (!in) return Fail("cannot open " + from);
    for (const auto& [number, line] : EntryLines(in)) {
        // The seat is the text before the first "|" and the name is everything after it, so
        // "a|b|c" gives seat "a" and name "b|c". An empty seat or name is accepted.
        const auto bar = line.find('|');
        if (bar == std::string::npos)
            return Fail(from + ":" + std::to_string(number) + ": expected seat|name");
        examinees.push_back({line.substr(0, bar), line.substr(bar + 1)});
    }
    return examinees;
}

}  // namespace vm::load
