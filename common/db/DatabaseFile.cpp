// Making new database files (the shipped, empty server.mdb and client.mdb).
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <unistd.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Transaction.h>

#include "common/db/DatabaseFile.h"
#include "common/db/PasswordGuard.h"
#include "common/db/Tables.h"
#include "common/settings/Settings.h"
#include "common/ui/Messages.h"

namespace fs = std::filesystem;

namespace vm {
namespace {

// Removes the file and any WAL, shared-memory or rollback-journal companion beside it. Errors from
// unlink, including a file that is not there, are ignored.
void RemoveWithCompanions(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());
}

}  // namespace

void CreateDatabaseFile(const std::string& path, const std::string& schemaSql,
                        const std::string& databasePassword) {
    std::error_code ec;
    const fs::path target = fs::absolute(path, ec).lexically_normal();
    // fs::exists follows symlinks and is false for a dangling one, so a symlink is checked
    // separately and refused as well.
    if (fs::exists(target, ec) || fs::is_symlink(target, ec)) {
        throw DbError("The file '" + target.string() + "' exists already; it was left unchanged.");
    }
    // Built under a temporary name and then linked into place, so the target
    // never exists half made and an existing file is never replaced.
    std::random_device random;
    // The temporary name is hidden by a leading dot and made unique by the process id and a random
    // number, e.g. .server.mdb.new-4242-1234567 in the target's folder.
    const std::string building = (target.parent_path() / ("." + target.filename().string() +
                                                          ".new-" + std::to_string(::getpid()) +
                                                          "-" + std::to_string(random())))
                                     .string();
    try {
        {
            SQLite::Database db(building, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            SQLite::Transaction transaction(db);
            db.exec(schemaSql);
            detail::RecordDatabasePassword(db, databasePassword);
            transaction.commit();
            // The switch to WAL comes after the commit; the journal mode is recorded in the file,
            // so later connections open it in WAL mode.
            db.exec("PRAGMA journal_mode=WAL");
        }  // closing the only connection folds the WAL back into the file
    } catch (const SQLite::Exception& e) {
        // Removing the partial file and its companions before rethrowing leaves nothing behind.
        RemoveWithCompanions(building);
        throw DbError("The database file '" + target.string() + "' could not be made: " +
                      e.what());
    }
    // link fails with EEXIST rather than replacing, so a file that appeared after the earlier
    // check is still not overwritten.
    if (::link(building.c_str(), target.c_str()) != 0) {
        const int error = errno;
        RemoveWithCompanions(building);
        if (error == EEXIST) {
            throw DbError("The file '" + target.string() +
                          "' exists already; it was left unchanged.");
        }
        throw DbError("The database file '" + target.string() + "' could not be made: " +
                      std::strerror(error));
    }
    // After the link, the temporary name and the target are the same file; removing the temporary
    // name leaves only the target.
    RemoveWithCompanions(building);
}

bool CreateShippedDatabases(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder)) {
        ShowMessage("The folder '" + folder + "' could not be made: " +
                        (ec ? ec.message() : std::string("a file of that name exists")) + ".",
                    "");
        return false;
    }
    // The password is read once and recorded in both files.
    const std::string password = DatabasePassword();
    bool ok = true;
    const std::pair<const char*, const std::string*> files[] = {
        {kServerDb, &ServerSchema()}, {kClientDb, &ClientSchema()}};
    // A failure of one file is reported and the other is still attempted; the result is false when
    // either failed.
    for (const auto& [name, schema] : files) {
        try {
            CreateDatabaseFile((fs::path(folder) / name).string(), *schema, password);
        } catch (const DbError& e) {
            ShowMessage(e.what(), "");
            ok = false;
        }
    }
    return ok;
}

}  // namespace vm
