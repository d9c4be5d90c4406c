// The settings of both programs, kept in one file in the user's configuration
// folder: $XDG_CONFIG_HOME/velmora/velmora.conf (default ~/.config/velmora/).
//
// The file holds the database password (checked against the hash recorded in
// each database file), the administrator's user name and the administrator's
// password as a salted Argon2id hash only. It is created with owner-only
// permissions (file 0600, folder 0700). No value of a secret is ever shown.
//
// A missing file means the default settings. LoadSettings() (called at
// program start-up) writes the file with the defaults when it is missing, so
// the administrator finds it in its place. An unreadable or damaged file is
// reported once, the defaults are used, and the file is left as it is.
//
// All functions are safe to call from any thread. The values are read once
// per settings file and kept; a change through the Set functions takes effect
// at once.
#pragma once

#include <filesystem>
#include <string>

namespace vm {

// The documented defaults.
inline constexpr const char* kDefaultDatabasePassword = "Rk7Tq2Wm9Vx4Pz3";
inline constexpr const char* kDefaultAdminUserName = "kt2097";
inline constexpr const char* kDefaultAdminPassword = "628";

// $XDG_CONFIG_HOME/velmora/velmora.conf, or ~/.config/velmora/velmora.conf
// when XDG_CONFIG_HOME is unset or not an absolute path.
std::filesystem::path SettingsFilePath();

// Reads the settings file anew and writes it with the defaults when it is
// missing. Returns false (after showing a message) when the file could not be
// read, was damaged or could not be created; the defaults are used then.
bool LoadSettings();

std::string DatabasePassword();
std::string AdminUserName();

// True when both the user name and the password are the administrator's.
bool VerifyAdminLogin(const std::string& userName, const std::string& password);

// Change one setting and write the file (owner-only, replaced atomically).
// False, after a message, when the value is not allowed (empty, or holding a
// line break) or the file could not be written, or when the existing file is
// damaged (it is never overwritten then). Nothing changes on false.
bool SetDatabasePassword(const std::string& password);
bool SetAdminUserName(const std::string& userName);
bool SetAdminPassword(const std::string& password);

}  // namespace vm
