// Shared fixture of the database tests: a folder with the shipped files.
#pragma once

#include <string>
#include <vector>

#include "common/db/CADOConn.h"
#include "common/db/Tables.h"
#include "tests/support/TestDir.h"

namespace vm::test {

class DbTest : public TestDir {
protected:
    void SetUp() override {
        TestDir::SetUp();
        CopyShippedDatabases();
    }

    // Runs a statement on its own connection and expects it to work.
    static void Exec(const std::string& sql, const std::vector<DbValue>& params = {},
                     const std::string& file = kServerDb) {
        CADOConn db;
        db.OpenConnection(file);
        ASSERT_TRUE(db.ExecuteStatement(sql, file, params)) << sql << ": " << db.LastError();
        db.CloseConnection();
    }

    // The text of one column of every row of a query.
    static std::vector<std::string> Column(const std::string& sql, const std::string& column,
                                           const std::string& file = kServerDb,
                                           const std::vector<DbValue>& params = {}) {
        CADOConn db;
        db.OpenConnection(file);
        auto rs = db.QueryRows(sql, file, params);
        std::vector<std::string> out;
        for (; !rs->IsEOF(); rs->MoveNext()) out.push_back(rs->GetCollect(column));
        db.CloseConnection();
        return out;
    }

    static void AddExaminee(long long number, const std::string& name, const DbValue& seat,
                            const DbValue& score = {}, const DbValue& timeUsed = {}) {
        Exec("insert into examinee(编号,姓名,座位号,得分,用时) values(?,?,?,?,?)",
             {number, name, seat, score, timeUsed});
    }
};

}  // namespace vm::test
