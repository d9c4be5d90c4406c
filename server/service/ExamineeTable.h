// The examinee table of server.mdb as the running exam service uses it.
//
// One connection stays open while the service runs and is used by one thread
// at a time. A login is checked against the names and seat numbers held in
// memory: before each check the connection asks SQLite whether another
// connection has committed anything to the file since the names were read
// (PRAGMA data_version) and the file is looked at (device, inode, size,
// modification time); after any change the names are read again, so a check
// always sees the table as it is at that moment. Hand-ins are written
// through the same connection, so the service's own writes do not count as
// a change. Where memory could answer differently from the database (columns
// that are not plain text, values that are not text), every check asks the
// database instead.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/db/CADOConn.h"
#include "common/system/FileIdentity.h"

namespace SQLite {
class Statement;
}

namespace vm {

// Is there a record with this name and seat number?
enum class LoginMatch { Found, NotFound, Unreadable };

// One hand-in as written to the examinee table.
struct HandInRecord {
    std::string seat, score, timeUsed, handInTime;
};

class ExamineeTable {
public:
    explicit ExamineeTable(std::string databaseFile);
    ~ExamineeTable();
    ExamineeTable(const ExamineeTable&) = delete;
    ExamineeTable& operator=(const ExamineeTable&) = delete;

    // Whether a record's 姓名 equals `name` and its 座位号 equals `seat`,
    // exactly as "select count(*) from examinee where 姓名=? and 座位号=?"
    // would say now. Unreadable when the file cannot be opened or read.
    LoginMatch FindLogin(const std::string& name, const std::string& seat);

    // Writes the hand-ins (得分, 用时, 交卷时间 and 状态 "已考试" of every record
    // of the seat) in one transaction; when that fails, each one on its own,
    // so one bad hand-in costs no other its result. Returns each one's
    // result in order.
    std::vector<bool> StoreHandIns(const std::vector<const HandInRecord*>& group);

    // Closes the connection (the service has stopped). The next use opens it again.
    void Close();

private:
    // The connection open on the file that is there now.
    bool Connected();
    // Connected, and the names read since the last change by anyone else.
    bool Current();
    bool ReadNames();
    void CloseLocked();
    static std::string Key(const std::string& name, const std::string& seat);

    const std::string databaseFile_;
    std::mutex mutex_;
    CADOConn db_;
    FileIdentity identity_;
    std::unique_ptr<SQLite::Statement> dataVersion_;
    std::unique_ptr<SQLite::Statement> count_;
    std::optional<long long> namesVersion_;  // data_version when the names were read
    bool fromMemory_ = false;  // the names in memory answer exactly as the database
    std::unordered_set<std::string> logins_;  // Key(name, seat) of every record
};

}  // namespace vm
