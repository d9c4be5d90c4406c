#include "common/db/Val.h"

#include <gtest/gtest.h>

#include "common/db/CADOConn.h"
#include "common/db/tests/DbTestSupport.h"

namespace vm {
namespace {

TEST(LeadingNumberTest, ReadsTheNumberAtTheStart) {
    const struct { const char* text; double value; } cases[] = {
        {"85.5", 85.5},  {"12abc", 12},   {"abc", 0},     {"", 0},
        {"100", 100},    {"-3.5", -3.5},  {"+7", 7},      {".5", 0.5},
        {"12.", 12},     {"1e3", 1000},   {"2D2", 200},   {"12e", 12},
        {"12dogs", 12},  {"1.2.3", 1.2},  {"-", 0},       {".", 0},
        {"0x1A", 0},     {"  42 ", 42},   {" 1 615 198th", 1615198},
        {"\t8\n5", 85},  {"9分", 9},      {"１２", 0},     {"-0", 0},
        {"3e-2x", 0.03}, {"5 e 1", 50},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(LeadingNumber(c.text), c.value) << c.text;
}

class ValFunctionTest : public test::DbTest {};

TEST_F(ValFunctionTest, IsAvailableOnEveryConnection) {
    CADOConn db;
    db.OpenConnection(kServerDb);
    auto rs = db.QueryRows("select val('85.5') as a, val('12abc') as b, val('abc') as c, "
                           "val(null) as d, val(3) as e, val(2.25) as f, val(?) as g",
                           kServerDb, {std::string("  7.5分")});
    ASSERT_TRUE(rs->IsOpen()) << db.LastError();
    EXPECT_EQ(rs->GetCollect("a"), "85.5");
    EXPECT_EQ(rs->GetCollect("b"), "12");
    EXPECT_EQ(rs->GetCollect("c"), "0");
    EXPECT_TRUE(rs->IsNull("d"));
    EXPECT_EQ(rs->GetCollect("e"), "3");
    EXPECT_EQ(rs->GetCollect("f"), "2.25");
    EXPECT_EQ(rs->GetCollect("g"), "7.5");
    db.CloseConnection();

    CADOConn client;
    client.OpenConnection(kClientDb);
    EXPECT_TRUE(client.QueryRows("select val('1') from question", kClientDb)->IsOpen());
}

}  // namespace
}  // namespace vm
