/*
 * Checks that the SQL function val gives the leading number of its argument, and that a connection
 * to the client file accepts it too.
 */
#include "common/db/Val.h"

#include <gtest/gtest.h>

#include "common/db/CADOConn.h"
#include "common/db/tests/DbTestSupport.h"

namespace vm {
namespace {

class ValFunctionTest : public test::DbTest {};

TEST_F(ValFunctionTest, IsAvailableOnEveryConnection) {
    CADOConn db;
    db.OpenConnection(kServerDb);
    // '12abc' keeps only 12, 'abc' with no leading number gives 0, null stays null, numbers pass
    // unchanged, and the bound '  7.5分' skips its leading blanks to give 7.5.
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
    // Only that the query opens is checked, which is enough to show the function is known on this
    // connection.
    EXPECT_TRUE(client.QueryRows("select val('1') from question", kClientDb)->IsOpen());
}

}  // namespace
}  // namespace vm
