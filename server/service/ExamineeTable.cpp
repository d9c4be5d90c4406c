#include "server/service/ExamineeTable.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include "common/db/ScopedTransaction.h"
#include "common/db/Tables.h"
#include "server/service/ServiceTiming.h"

namespace vm {
namespace {

constexpr const char* kSqlCountLogin = "select count(*) from examinee where 姓名=? and 座位号=?";
constexpr const char* kSqlLoginNames = "select 姓名, 座位号 from examinee";
constexpr const char* kSqlStoreHandIn =
    "update examinee set 得分=?,用时=?,交卷时间=?,状态=? where 座位号=?";

// A column compares a text parameter byte for byte only when it has text
// affinity (its declared type names CHAR, CLOB or TEXT, and not INT) and the
// binary collation.
bool PlainTextColumn(sqlite3* db, const char* column) {
    const char* type = nullptr;
    const char* collation = nullptr;
    if (sqlite3_table_column_metadata(db, "main", kTableExaminee, column, &type, &collation,
                                      nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    std::string upper = type ? type : "";
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const bool text = upper.find("INT") == std::string::npos &&
                      (upper.find("CHAR") != std::string::npos ||
                       upper.find("CLOB") != std::string::npos ||
                       upper.find("TEXT") != std::string::npos);
    return text && collation && sqlite3_stricmp(collation, "BINARY") == 0;
}

}  // namespace

ExamineeTable::ExamineeTable(std::string databaseFile) : databaseFile_(std::move(databaseFile)) {}

ExamineeTable::~ExamineeTable() { Close(); }

std::string ExamineeTable::Key(const std::string& name, const std::string& seat) {
    // The seat's length first, so no two pairs make the same key.
    std::string key = std::to_string(seat.size());
    key += ':';
    key += seat;
    key += name;
    return key;
}

void ExamineeTable::CloseLocked() {
    // Statements first: a connection is only kept for reuse without any.
    dataVersion_.reset();
    count_.reset();
    namesVersion_.reset();
    logins_.clear();
    fromMemory_ = false;
    db_.CloseQuietly();
}

void ExamineeTable::Close() {
    std::lock_guard lock(mutex_);
    CloseLocked();
}

bool ExamineeTable::Connected() {
    const auto identity = IdentityOf(databaseFile_);
    if (db_.IsOpen() && identity && *identity == identity_) return true;
    // Not open yet, or the file has been replaced or changed outside SQLite:
    // open it afresh (a missing file is the opening's failure, shown there).
    CloseLocked();
    db_.OpenConnection(databaseFile_);
    SQLite::Database* handle = db_.Handle();
    if (!handle) return false;
    try {
        dataVersion_ = std::make_unique<SQLite::Statement>(*handle, "PRAGMA data_version");
    } catch (const std::exception&) {
        CloseLocked();
        return false;
    }
    identity_ = IdentityOf(databaseFile_).value_or(FileIdentity{});
    return true;
}

bool ExamineeTable::ReadNames() {
    timing::Span span(timing::Phase::NamesRead);
    namesVersion_.reset();
    logins_.clear();
    sqlite3* handle = db_.Handle()->getHandle();
    fromMemory_ = PlainTextColumn(handle, kColName) && PlainTextColumn(handle, kColSeat);
    if (fromMemory_) {
        SQLite::Statement names(*db_.Handle(), kSqlLoginNames);
        while (names.executeStep()) {
            const SQLite::Column name = names.getColumn(0);
            const SQLite::Column seat = names.getColumn(1);
            // A null never equals anything; any value that is not text would
            // be compared by the database's own rules: leave it to the database.
            if (name.isNull() || seat.isNull()) continue;
            if (!name.isText() || !seat.isText()) {
                fromMemory_ = false;
                logins_.clear();
                break;
            }
            logins_.insert(Key(name.getString(), seat.getString()));
        }
    }
    if (!fromMemory_ && !count_) count_ = std::make_unique<SQLite::Statement>(*db_.Handle(), kSqlCountLogin);
    return true;
}

bool ExamineeTable::Current() {
    if (!Connected()) return false;
    try {
        dataVersion_->reset();
        if (!dataVersion_->executeStep()) return false;
        const long long version = dataVersion_->getColumn(0).getInt64();
        dataVersion_->reset();
        if (namesVersion_ == version) return true;
        ReadNames();
        namesVersion_ = version;
        return true;
    } catch (const std::exception&) {
        // Unreadable now; everything is read again at the next check.
        namesVersion_.reset();
        logins_.clear();
        return false;
    }
}

LoginMatch ExamineeTable::FindLogin(const std::string& name, const std::string& seat) {
    std::lock_guard lock(mutex_);
    if (!Current()) return LoginMatch::Unreadable;
    if (fromMemory_) return logins_.contains(Key(name, seat)) ? LoginMatch::Found : LoginMatch::NotFound;
    try {
        count_->reset();
        count_->bind(1, name);
        count_->bind(2, seat);
        const bool row = count_->executeStep();
        const long long found = row ? count_->getColumn(0).getInt64() : -1;
        count_->reset();
        if (found < 0) return LoginMatch::Unreadable;
        return found > 0 ? LoginMatch::Found : LoginMatch::NotFound;
    } catch (const std::exception&) {
        namesVersion_.reset();
        return LoginMatch::Unreadable;
    }
}

std::vector<bool> ExamineeTable::StoreHandIns(const std::vector<const HandInRecord*>& group) {
    std::vector<bool> stored(group.size(), false);
    if (group.empty()) return stored;
    std::lock_guard lock(mutex_);
    if (!Connected()) return stored;
    auto store = [this](const HandInRecord& h) {
        return db_.ExecuteStatement(kSqlStoreHandIn, databaseFile_,
                                    {h.score, h.timeUsed, h.handInTime, std::string(kStatusDone), h.seat});
    };
    bool all = false;
    {
        ScopedTransaction transaction(db_);
        all = transaction.Begun();
        for (std::size_t k = 0; all && k < group.size(); ++k) all = store(*group[k]);
        all = all && transaction.Commit();
    }  // rolled back unless committed
    if (all) {
        stored.assign(group.size(), true);
    } else {
        for (std::size_t k = 0; k < group.size(); ++k) stored[k] = store(*group[k]);
    }
    return stored;
}

}  // namespace vm
