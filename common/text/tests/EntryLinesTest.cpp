/*
 * Checks that EntryLines skips blank and comment lines, strips carriage returns and numbers lines
 * by their place in the file.
 */
#include "common/text/EntryLines.h"

#include <sstream>

#include <gtest/gtest.h>

namespace vm {
namespace {

TEST(EntryLinesTest, SkipsBlankAndCommentLinesAndKeepsLineNumbers) {
    std::istringstream in("# a comment\r\n1|张三\r\n\n  # not a comment\n2|李四|#\n\r\nlast");
    const auto entries = EntryLines(in);
    std::vector<std::pair<int, std::string>> got;
    for (const auto& e : entries) got.emplace_back(e.number, e.text);
    EXPECT_EQ(got, (std::vector<std::pair<int, std::string>>{
                       {2, "1|张三"}, {4, "  # not a comment"}, {5, "2|李四|#"}, {7, "last"}}));
}

}  // namespace
}  // namespace vm
