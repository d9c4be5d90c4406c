/*
 * Keeps the program's settings in one owner-only file, with a process-wide cache guarded by a
 * mutex. The first reader, or LoadSettings, fills the cache from the file through ReadLocked and
 * Parse, and falls back to built-in defaults when the file is missing, unreadable or malformed; if
 * SettingsFilePath changes, the next read starts over. Setters go through Store, which copies the
 * cached values, applies one change, hashes passwords with libsodium's Argon2id, writes the whole
 * file through a temporary file and rename, and updates the cache only once the write succeeds.
 * Any message is shown after the mutex is released.
 */
#include "common/settings/Settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <sodium.h>

#include "common/text/EntryLines.h"
#include "common/ui/Messages.h"

namespace fs = std::filesystem;

namespace vm {
namespace {

constexpr const char* kKeyDatabasePassword = "database_password";
constexpr const char* kKeyAdminUser = "admin_user";
constexpr const char* kKeyAdminHash = "admin_password_hash";
// Files over 64 KiB are reported as too large and never read.
constexpr std::uintmax_t kMaxFileSize = 64 * 1024;

// Starts with the built-in defaults, so any failed read leaves them in place.
struct Values {
    std::string databasePassword = kDefaultDatabasePassword;
    std::string adminUser = kDefaultAdminUserName;
    // Argon2id hash; empty while the defaults are in use without a file
    // (the default password is checked without hashing it first).
    std::string adminHash;
};

// One instance for the whole process, reached through TheState. Every field is read and written
// with the mutex held.
struct State {
    std::mutex mutex;
    bool loaded = false;
    // Compared with SettingsFilePath on each use, so a changed environment causes a fresh read.
    fs::path path;         // the file the values came from
    // While this is set, Store refuses to overwrite the file.
    bool damaged = false;  // the file exists but could not be used
    Values values;
};

State& TheState() {
    static State state;
    return state;
}

// libsodium must be initialised before any hashing call. call_once runs the setup once per
// process; if the lambda throws, the flag stays unset and the next call tries again.
void InitSodium() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    });
}

void Warn(const std::string& text) { ShowMessage(text, "", MsgButtons::Ok, MsgIcon::Warning); }

// A value with CR or LF would come back as separate lines when the file is read; NUL is refused
// along with them.
bool HasLineBreak(const std::string& s) {
    return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// Produces one self-contained string holding the algorithm, its parameters and a random salt,
// using libsodium's interactive limits. It returns nothing when libsodium reports a failure.
std::optional<std::string> HashPassword(const std::string& password) {
    InitSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        return std::nullopt;  // out of memory
    }
    return std::string(out);
}

// Equal-time comparison of two texts of any length.
bool SameText(const std::string& a, const std::string& b) {
    InitSodium();
    unsigned char ha[32], hb[32];
    crypto_generichash(ha, sizeof ha, reinterpret_cast<const unsigned char*>(a.data()), a.size(),
                       nullptr, 0);
    crypto_generichash(hb, sizeof hb, reinterpret_cast<const unsigned char*>(b.data()), b.size(),
                       nullptr, 0);
    return sodium_memcmp(ha, hb, sizeof ha) == 0;
}

// Parses the file's text; on failure returns the reason (without any value).
std::optional<std::string> Parse(const std::string& text, Values& out) {
    // Each line must be name=value with a non-empty name; the value is everything after the first
    // '=', so it may contain more of them. A repeated name stops parsing. Names other than the
    // three are stored and then ignored. All three keys must be present and non-empty. out is
    // written only on success.
    std::map<std::string, std::string> found;
    std::istringstream in(text);
    for (const auto& [number, line] : EntryLines(in)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos || eq == 0) {
            return "line " + std::to_string(number) + " is not of the form name=value";
        }
        std::string key = line.substr(0, eq);
        if (found.count(key)) return "line " + std::to_string(number) + " repeats " + key;
        found[key] = line.substr(eq + 1);
    }
    for (const char* key : {kKeyDatabasePassword, kKeyAdminUser, kKeyAdminHash}) {
        auto it = found.find(key);
        if (it == found.end()) return std::string(key) + " is missing";
        if (it->second.empty()) return std::string(key) + " is empty";
    }
    const std::string& hash = found[kKeyAdminHash];
    // rfind(prefix, 0) is a starts-with test. The size check keeps the hash, plus its terminating
    // zero, within crypto_pwhash_STRBYTES.
    if (hash.rfind(crypto_pwhash_STRPREFIX, 0) != 0 || hash.size() >= crypto_pwhash_STRBYTES) {
        return std::string(kKeyAdminHash) + " is not an Argon2id password hash";
    }
    out.databasePassword = found[kKeyDatabasePassword];
    out.adminUser = found[kKeyAdminUser];
    out.adminHash = hash;
    return std::nullopt;
}

// Writes three fixed comment lines, then the three keys in a fixed order.
std::string Render(const Values& v) {
    return "# Velmora settings. Keep this file readable by its owner only.\n"
           "# The administrator password is stored as an Argon2id hash; change it with\n"
           "# velmora-cli settings, not by editing this file.\n" +
           std::string(kKeyDatabasePassword) + "=" + v.databasePassword + "\n" + kKeyAdminUser +
           "=" + v.adminUser + "\n" + kKeyAdminHash + "=" + v.adminHash + "\n";
}

// Creates the missing folders of `dir` with owner-only permissions.
bool MakeFolders(const fs::path& dir, std::string& error) {
    // Builds the path one component at a time. A component that already exists, even a plain file,
    // passes as EEXIST; a file in the way only surfaces later, when mkstemp fails inside it.
    // Folders that already exist keep their mode.
    fs::path partial;
    for (const auto& part : dir) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "folder " + partial.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// Writes the file through a temporary file in the same folder, so a reader
// never sees half a file and a failure leaves the old file in place.
bool WriteFile(const fs::path& path, const std::string& content, std::string& error) {
    if (!MakeFolders(path.parent_path(), error)) return false;
    // A dot-prefixed name ending in six X's, which mkstemp replaces. Staying in the same folder
    // keeps the rename on one filesystem, where it replaces the old file in a single step.
    std::string tmp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // Sets 0600 before any content is written, so the values never sit in a file with wider
    // permissions.
    bool ok = ::fchmod(fd, 0600) == 0;
    size_t done = 0;
    while (ok && done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        // Interrupted writes are retried, and a short write continues from done.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    // The data is flushed to disk before the rename, so the final name never points at content
    // that is still pending.
    ok = ok && ::fsync(fd) == 0;
    if (!ok) error = std::strerror(errno);
    ::close(fd);
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = std::strerror(errno);
    }
    // Any failure, a failed rename included, removes the temporary file and leaves the original
    // untouched.
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

// Reads the file at `path` into the state. Shows a message and uses the
// defaults when it exists but cannot be used. With `create`, a missing file
// is written with the defaults.
bool ReadLocked(State& s, const fs::path& path, bool create, std::string& notice) {
    // Resets the state first, so every return path leaves loaded set, the new path recorded and
    // the defaults in place unless a good file replaces them. Returns true when the defaults were
    // written or a good file was read, and also for a missing file when create is false.
    s.loaded = true;
    s.path = path;
    s.damaged = false;
    s.values = Values{};

    std::error_code ec;
    const auto status = fs::status(path, ec);
    // A missing file is not damage: damaged stays false, so a later Store may create the file.
    if (status.type() == fs::file_type::not_found) {
        if (!create) return true;
        Values v;
        // The file must hold a hash, so the default password is hashed for it. The values reach
        // the state only once the write succeeds.
        auto hash = HashPassword(kDefaultAdminPassword);
        std::string error = "not enough memory to hash the password";
        if (hash) {
            v.adminHash = *hash;
            if (WriteFile(path, Render(v), error)) {
                s.values = v;
                return true;
            }
        }
        notice = "The settings file " + path.string() + " could not be created (" + error +
                 "). The default settings are used.";
        return false;
    }

    std::string reason;
    std::string text;
    // Checks run in order: a status error, not a regular file (a folder lands here), the size,
    // then opening and reading.
    if (ec) {
        reason = ec.message();
    } else if (status.type() != fs::file_type::regular) {
        reason = "it is not a regular file";
    } else if (fs::file_size(path, ec) > kMaxFileSize) {
        reason = "it is too large";
    } else {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            reason = std::strerror(errno);
        } else {
            std::ostringstream buffer;
            buffer << in.rdbuf();
            // bad() reports a failed read; reaching the end of the file alone is not an error
            // here.
            if (in.bad()) reason = "read error";
            text = buffer.str();
        }
    }
    // damaged is set so Store refuses to write. Reading never changes the file.
    if (!reason.empty()) {
        s.damaged = true;
        notice = "The settings file " + path.string() + " could not be read (" + reason +
                 "). The default settings are used; the file was left unchanged.";
        return false;
    }
    Values v;
    if (auto problem = Parse(text, v)) {
        s.damaged = true;
        notice = "The settings file " + path.string() + " is damaged (" + *problem +
                 "). The default settings are used; the file was left unchanged.";
        return false;
    }
    s.values = v;
    return true;
}

// The state for the current settings file, read when first needed.
State& Current(std::string& notice) {
    // The caller must hold s.mutex. The file is read only when nothing was read yet or when
    // SettingsFilePath now names another file, and with create false, so using a value never
    // writes. A damaged file therefore gives one notice, not one per call.
    State& s = TheState();
    const fs::path path = SettingsFilePath();
    if (!s.loaded || s.path != path) ReadLocked(s, path, false, notice);
    return s;
}

// Messages are shown after the lock is released: a message box may wait for
// a person, and other threads must not wait for it.
void ShowNotice(const std::string& notice) {
    if (!notice.empty()) Warn(notice);
}

// Applies a change and writes the file; the state changes only on success.
// `change` edits the values or returns a message saying why it cannot.
template <typename Change>
bool Store(Change change) {
    std::string notice;
    bool ok = false;
    {
        State& s = TheState();
        std::lock_guard lock(s.mutex);
        // Loads on first use, and any read notice is kept in notice.
        Current(notice);
        // Works on a copy, and each branch below either fills notice or commits v. The checks run
        // in order: damaged file, the change's own refusal, filling in a missing hash, then the
        // write.
        Values v = s.values;
        std::string error;
        // A damaged file is refused before the change runs. Any read notice is kept and this
        // explanation is appended to it.
        if (s.damaged) {
            if (!notice.empty()) notice += "\n";
            notice += "The settings file " + s.path.string() +
                      " is damaged or unreadable, so it was not changed. Repair or remove it, "
                      "then try again.";
        } else if (auto refusal = change(v)) {
            notice = *refusal;
        } else if (v.adminHash.empty() &&
                   (v.adminHash = HashPassword(kDefaultAdminPassword).value_or("")).empty()) {
            // The hash is empty only while the defaults are in use without a file. The condition
            // above hashes the default password into v, and this notice covers the case where that
            // hashing fails.
            notice = "The settings could not be saved: not enough memory to hash the password.";
        } else if (!WriteFile(s.path, Render(v), error)) {
            notice = "The settings file " + s.path.string() + " could not be written (" + error +
                     "). Nothing was changed.";
        } else {
            // Committed only after the file is on disk.
            s.values = v;
            ok = true;
        }
    }
    ShowNotice(notice);
    return ok;
}

// Shared by all three setters. The same rule stops a value from adding an extra name=value line to
// the file.
std::optional<std::string> Refusal(const std::string& value, const char* what) {
    if (value.empty() || HasLineBreak(value)) {
        return std::string("The ") + what + " must not be empty or contain a line break.";
    }
    return std::nullopt;
}

}  // namespace

fs::path SettingsFilePath() {
    // XDG_CONFIG_HOME counts only when it is set, non-empty and absolute. Otherwise the path falls
    // back to HOME, then to the password database entry for the real user id, then to '/'.
    fs::path base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg && fs::path(xdg).is_absolute()) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* pw = ::getpwuid(::getuid());
            // getpwuid can return null, and the root folder is the last resort.
            home = pw ? pw->pw_dir : "/";
        }
        base = fs::path(home) / ".config";
    }
    return base / "velmora" / "velmora.conf";
}

// Always reads anew with create true, whatever is cached, so program start-up picks up the file
// and writes the defaults when it is missing.
bool LoadSettings() {
    std::string notice;
    bool ok;
    {
        State& s = TheState();
        std::lock_guard lock(s.mutex);
        ok = ReadLocked(s, SettingsFilePath(), true, notice);
    }
    ShowNotice(notice);
    return ok;
}

namespace {
// Copies the values under the lock so callers get a consistent set. Any first-read notice is shown
// after unlocking.
Values CurrentValues() {
    std::string notice;
    Values v;
    {
        State& s = TheState();
        std::lock_guard lock(s.mutex);
        v = Current(notice).values;
    }
    ShowNotice(notice);
    return v;
}
}  // namespace

std::string DatabasePassword() { return CurrentValues().databasePassword; }

std::string AdminUserName() { return CurrentValues().adminUser; }

bool VerifyAdminLogin(const std::string& userName, const std::string& password) {
    // With no hash cached (no file), the password is compared with the default in constant time;
    // otherwise libsodium checks it against the stored Argon2id string. The password check runs
    // before the name is compared, and both must pass.
    const Values v = CurrentValues();
    InitSodium();
    bool passwordOk;
    if (v.adminHash.empty()) {
        passwordOk = SameText(password, kDefaultAdminPassword);
    } else {
        passwordOk = crypto_pwhash_str_verify(v.adminHash.c_str(), password.data(),
                                              password.size()) == 0;
    }
    return passwordOk && userName == v.adminUser;
}

bool SetDatabasePassword(const std::string& password) {
    // The lambda runs under the state lock inside Store and returns either a refusal message or
    // nothing.
    return Store([&](Values& v) -> std::optional<std::string> {
        if (auto refusal = Refusal(password, "database password")) return refusal;
        v.databasePassword = password;
        return std::nullopt;
    });
}

bool SetAdminUserName(const std::string& userName) {
    return Store([&](Values& v) -> std::optional<std::string> {
        if (auto refusal = Refusal(userName, "administrator user name")) return refusal;
        v.adminUser = userName;
        return std::nullopt;
    });
}

bool SetAdminPassword(const std::string& password) {
    return Store([&](Values& v) -> std::optional<std::string> {
        if (auto refusal = Refusal(password, "administrator password")) return refusal;
        // Hashed inside the change, so only the hash reaches the values and the file.
        auto hash = HashPassword(password);
        if (!hash) return "The settings could not be saved: not enough memory to hash the password.";
        v.adminHash = *hash;
        return std::nullopt;
    });
}

}  // namespace vm
