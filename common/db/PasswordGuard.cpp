/*
 * Stores and checks a salted password hash inside a database file. RecordDatabasePassword creates
 * the meta table and inserts a fresh 32-byte random salt and the 32-byte keyed BLAKE2b hash of the
 * password. CheckDatabasePassword reads both rows back, recomputes the hash with the stored salt
 * and compares the two in constant time. Both functions first initialise libsodium, once per
 * process.
 */
#include "common/db/PasswordGuard.h"

#include <mutex>
#include <stdexcept>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sodium.h>

namespace vm::detail {
namespace {

constexpr size_t kSaltBytes = 32;
constexpr size_t kHashBytes = 32;

void InitSodium() {
    static std::once_flag once;
    std::call_once(once, [] {
        // An exception from the call_once callable leaves the flag unset, so the next call tries
        // to initialise again.
        if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    });
}

std::vector<unsigned char> Hash(const std::string& password, const unsigned char* salt) {
    std::vector<unsigned char> out(kHashBytes);
    // The salt serves as the key of the generic hash, so the same password gives a different hash
    // in each file.
    crypto_generichash(out.data(), out.size(),
                       reinterpret_cast<const unsigned char*>(password.data()), password.size(),
                       salt, kSaltBytes);
    return out;
}

}  // namespace

void RecordDatabasePassword(SQLite::Database& db, const std::string& password) {
    InitSodium();
    unsigned char salt[kSaltBytes];
    randombytes_buf(salt, sizeof salt);
    const auto hash = Hash(password, salt);
    db.exec("create table velmora_meta(name TEXT PRIMARY KEY, value BLOB)");
    SQLite::Statement insert(db, "insert into velmora_meta(name, value) values (?, ?)");
    insert.bind(1, "password_salt");
    insert.bind(2, salt, static_cast<int>(sizeof salt));
    insert.exec();
    // reset lets the same prepared insert run a second time; the next bind calls replace both
    // values.
    insert.reset();
    insert.bind(1, "password_hash");
    insert.bind(2, hash.data(), static_cast<int>(hash.size()));
    insert.exec();
}

GuardResult CheckDatabasePassword(SQLite::Database& db, const std::string& password) {
    InitSodium();
    if (!db.tableExists("velmora_meta")) return GuardResult::NotOurs;
    SQLite::Statement query(db, "select name, value from velmora_meta where name in "
                                "('password_salt', 'password_hash')");
    std::vector<unsigned char> salt, hash;
    while (query.executeStep()) {
        const std::string name = query.getColumn(0).getString();
        const SQLite::Column value = query.getColumn(1);
        const auto* bytes = static_cast<const unsigned char*>(value.getBlob());
        std::vector<unsigned char> data(bytes, bytes + value.getBytes());
        (name == "password_salt" ? salt : hash) = std::move(data);
    }
    // A missing row, or a value of the wrong length, counts as a file that records no password
    // rather than as a mismatch.
    if (salt.size() != kSaltBytes || hash.size() != kHashBytes) return GuardResult::NotOurs;
    const auto expected = Hash(password, salt.data());
    return sodium_memcmp(expected.data(), hash.data(), kHashBytes) == 0 ? GuardResult::Match
                                                                          : GuardResult::Mismatch;
}

}  // namespace vm::detail
