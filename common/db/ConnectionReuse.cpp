/*
 * Keeps a process-wide registry of idle SQLite connections, one pool per absolute file path. A
 * KeepConnections guard creates or counts a pool. KeepConnection parks a connection only while
 * such a pool exists and is under the cap, and records the file's identity with it.
 * TakeKeptConnection hands back one with the same password and an unchanged identity, and drops
 * every kept connection whose identity no longer matches. All registry access is under one mutex,
 * but identity lookups and the closing of connections run with it released, so each function finds
 * its pool again after relocking.
 */
#include "common/db/ConnectionReuse.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include "common/db/ConnectionPool.h"
#include "common/system/FileIdentity.h"

namespace fs = std::filesystem;

namespace vm {
namespace detail {
namespace {

// One parked connection, with the password it was checked with and the identity its file had when
// it was parked; both are compared before it is reused.
struct Kept {
    std::unique_ptr<SQLite::Database> db;
    std::string password;
    FileIdentity identity;
};

// guards counts the live KeepConnections objects for the path. The pool is erased when guards
// reaches zero, and without a pool KeepConnection refuses to park.
struct Pool {
    int guards = 0;
    std::vector<Kept> kept;
};

struct Registry {
    std::mutex mutex;
    std::map<std::string, Pool, std::less<>> pools;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;  // outlives every static user
    return *registry;
}

}  // namespace

std::string AbsoluteDatabasePath(const std::string& fileName) {
    std::error_code ec;
    const fs::path p = fs::absolute(fileName, ec);
    // When absolute() fails, the name as given is used as the registry key.
    return ec ? fileName : p.lexically_normal().string();
}

std::unique_ptr<SQLite::Database> TakeKeptConnection(const std::string& path,
                                                     const std::string& password) {
    Registry& r = TheRegistry();
    std::unique_lock lock(r.mutex);
    auto pool = r.pools.find(path);
    if (pool == r.pools.end() || pool->second.kept.empty()) return nullptr;
    // The identity lookup touches the file system, so it runs unlocked. The pool may have been
    // erased in the meantime, which is why it is looked up again after relocking.
    lock.unlock();
    const auto identity = IdentityOf(path);
    lock.lock();
    pool = r.pools.find(path);
    if (pool == r.pools.end()) return nullptr;
    auto& kept = pool->second.kept;
    std::vector<std::unique_ptr<SQLite::Database>> stale;
    std::unique_ptr<SQLite::Database> found;
    // Walks from the back, so the most recently parked match is taken. erase returns the element
    // after the erased one, and the next --it steps to the one before it. A missing identity (no
    // file there now) makes every kept connection stale.
    for (auto it = kept.end(); it != kept.begin();) {
        --it;
        if (!identity || !(it->identity == *identity)) {
            // Its file is not the one there now: closing it must not write
            // its log into the new file.
            sqlite3_db_config(it->db->getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            stale.push_back(std::move(it->db));
            it = kept.erase(it);
            continue;
        }
        if (!found && it->password == password) {
            found = std::move(it->db);
            it = kept.erase(it);
        }
    }
    lock.unlock();
    stale.clear();  // closed outside the lock
    return found;
}

bool KeepConnection(const std::string& path, const std::string& password,
                    std::unique_ptr<SQLite::Database>& db) {
    if (!db) return false;
    sqlite3* handle = db->getHandle();
    // Only a connection at rest: no transaction, no statement still running.
    if (!sqlite3_get_autocommit(handle) || sqlite3_next_stmt(handle, nullptr) != nullptr)
        return false;
    Registry& r = TheRegistry();
    {
        std::lock_guard lock(r.mutex);
        auto pool = r.pools.find(path);
        // A cheap check before the identity lookup. It is repeated after relocking because a guard
        // may end, or the pool may fill, in between.
        if (pool == r.pools.end() || pool->second.kept.size() >= kMaxKeptConnections) return false;
    }
    const auto identity = IdentityOf(path);
    if (!identity) return false;
    std::lock_guard lock(r.mutex);
    auto pool = r.pools.find(path);
    if (pool == r.pools.end() || pool->second.kept.size() >= kMaxKeptConnections) return false;
    // Only here is db moved from, so the caller's pointer is empty exactly when true is returned.
    pool->second.kept.push_back({std::move(db), password, *identity});
    return true;
}

}  // namespace detail

KeepConnections::KeepConnections(const std::string& fileName)
    : path_(detail::AbsoluteDatabasePath(fileName)) {
    auto& r = detail::TheRegistry();
    std::lock_guard lock(r.mutex);
    // operator[] creates the pool when the first guard for the path arrives.
    ++r.pools[path_].guards;
}

KeepConnections::~KeepConnections() {
    auto& r = detail::TheRegistry();
    std::vector<detail::Kept> closing;
    {
        std::lock_guard lock(r.mutex);
        auto pool = r.pools.find(path_);
        if (pool == r.pools.end()) return;
        if (--pool->second.guards > 0) return;
        // Only the last guard empties and erases the pool; its connections are destroyed after the
        // lock is released.
        closing = std::move(pool->second.kept);
        r.pools.erase(pool);
    }
    closing.clear();  // closed outside the lock
}

int KeepConnections::KeptCount(const std::string& fileName) {
    auto& r = detail::TheRegistry();
    std::lock_guard lock(r.mutex);
    auto pool = r.pools.find(detail::AbsoluteDatabasePath(fileName));
    return pool == r.pools.end() ? 0 : static_cast<int>(pool->second.kept.size());
}

}  // namespace vm
