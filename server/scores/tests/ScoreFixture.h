// A server.mdb in the test's own folder, with examinees added and hand-ins
// stored the way the exam service stores them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/db/CADOConn.h"
#include "common/db/Tables.h"
#include "tests/support/TestDir.h"

namespace vm::test {

struct Examinee {
    std::string name;
    std::string seat;
    std::string sex;
    std::string organisation;
    std::string department;
};

struct HandIn {
    std::string score;
    std::string timeUsed;
    std::string handInTime;
};

class ScoresTest : public TestDir {
protected:
    void SetUp() override {
        TestDir::SetUp();
        CopyShippedDatabases();
    }

    // Appends an examinee as the examinee import does (编号 = position).
    void AddExaminee(const Examinee& e) {
        Execute("insert into examinee(编号,姓名,姓别,单位,部门,座位号) "
                "values((select count(*) + 1 from examinee),?,?,?,?,?)",
                {e.name, e.sex, e.organisation, e.department, e.seat});
    }

    // The hand-in of the exam service: score, time used, hand-in time, status.
    void StoreHandIn(const std::string& seat, const HandIn& h) {
        Execute("update examinee set 得分=?,用时=?,交卷时间=?,状态=? where 座位号=?",
                {h.score, h.timeUsed, h.handInTime, std::string(kStatusDone), seat});
    }

    // The exam settings remember the exam name in 备注 of the row numbered 1.
    void RememberExamName(const std::string& name) {
        Execute("update examinee set 备注=? where 编号=1", {name});
    }

    void Execute(const std::string& sql, const std::vector<DbValue>& params = {}) {
        CADOConn db;
        db.OpenConnection(kServerDb);
        ASSERT_TRUE(db.ExecuteStatement(sql, kServerDb, params)) << sql << ": " << db.LastError();
        db.CloseConnection();
    }

    // Every examinee row as its texts, column by column, in key order.
    std::vector<std::vector<std::string>> TableRows() {
        CADOConn db;
        db.OpenConnection(kServerDb);
        RecordsetPtr rs = db.QueryRows(kSqlSelectExaminees, kServerDb);
        std::vector<std::vector<std::string>> rows;
        const std::vector<std::string> columns = rs->Columns();
        for (; !rs->IsEOF(); rs->MoveNext()) {
            std::vector<std::string> row;
            for (const std::string& c : columns) {
                row.push_back(rs->IsNull(c) ? "<null>" : rs->GetCollect(c));
            }
            rows.push_back(row);
        }
        db.CloseConnection();
        return rows;
    }

    // Adds one examinee per hand-in (seats 1, 2, ...) and stores the hand-ins.
    void AddHandedIn(const std::vector<HandIn>& handIns) {
        for (std::size_t i = 0; i < handIns.size(); ++i) {
            const std::string seat = std::to_string(i + 1);
            AddExaminee({"考生" + seat, seat, i % 2 ? "女" : "男", "单位" + seat, "部门" + seat});
            StoreHandIn(seat, handIns[i]);
        }
    }
};

}  // namespace vm::test
