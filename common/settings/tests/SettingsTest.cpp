/*
 * Exercises the settings store in a per-test folder from the TestDir fixture, whose messages
 * object records each message shown. Tests plant or damage the file directly. They then check what
 * the public functions return, the file's content and mode, and how many messages appeared and
 * what they say. Together they require that reading never writes, LoadSettings creates the
 * defaults, changes survive a reload, bad values and damaged files change nothing, and no secret
 * ends up in a message.
 */
#include "common/settings/Settings.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/TestDir.h"

namespace fs = std::filesystem;

namespace vm {
namespace {

class SettingsTest : public test::TestDir {
protected:
    // Reads the whole file as bytes, for exact before and after comparisons.
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Writes raw text, creating folders with default permissions, to plant a file the settings
    // code did not write.
    static void Write(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    // Permission bits only, including setuid, setgid and sticky, so 0600 and 0700 compare
    // directly.
    static unsigned Mode(const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0);
        return st.st_mode & 07777;
    }
    // Joins the captions and texts of every recorded message into one string, to search for leaked
    // values.
    std::string AllMessageText() const {
        std::string all;
        for (const auto& m : messages.Messages()) all += m.caption + "\n" + m.text + "\n";
        return all;
    }
};

TEST_F(SettingsTest, LivesInTheConfigurationFolder) {
    // Under this fixture the path resolves inside Dir()/config.
    EXPECT_EQ(SettingsFilePath(), Dir() / "config" / "velmora" / "velmora.conf");
}

TEST_F(SettingsTest, DefaultsWithoutAFileAndNothingWrittenByReading) {
    // With no file and no LoadSettings, the values come from the built-in defaults. The cached
    // hash is empty, so the password is compared with the default directly.
    EXPECT_EQ(DatabasePassword(), "Rk7Tq2Wm9Vx4Pz3");
    EXPECT_EQ(AdminUserName(), "kt2097");
    EXPECT_TRUE(VerifyAdminLogin("kt2097", "628"));
    EXPECT_FALSE(VerifyAdminLogin("kt2097", "629"));
    EXPECT_FALSE(VerifyAdminLogin("kt2096", "628"));
    EXPECT_FALSE(VerifyAdminLogin("kt2097", ""));
    // Using a value reads with create false, so nothing is written.
    EXPECT_FALSE(fs::exists(SettingsFilePath()));
    EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(SettingsTest, LoadWritesDefaultsOwnerOnlyWithHashedAdminPassword) {
    ASSERT_TRUE(LoadSettings());
    const fs::path file = SettingsFilePath();
    ASSERT_TRUE(fs::exists(file));
    // Created as 0600 inside a 0700 folder.
    EXPECT_EQ(Mode(file), 0600u);
    EXPECT_EQ(Mode(file.parent_path()), 0700u);
    const std::string text = Read(file);
    EXPECT_NE(text.find("admin_password_hash=$argon2id$"), std::string::npos);
    // The plain default password appears neither after an '=' nor at the end of a line.
    EXPECT_EQ(text.find("=628"), std::string::npos);
    EXPECT_EQ(text.find("628\n"), std::string::npos);
    EXPECT_TRUE(VerifyAdminLogin("kt2097", "628"));
    EXPECT_FALSE(VerifyAdminLogin("kt2097", "6280"));
    EXPECT_EQ(DatabasePassword(), "Rk7Tq2Wm9Vx4Pz3");
    // An existing file is read, not rewritten.
    const auto written = fs::last_write_time(file);
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(fs::last_write_time(file), written);
    // Parsing the rendered file, comment lines included, raised no message.
    EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(SettingsTest, ChangesAreStoredAndSurviveAReload) {
    // No LoadSettings first: the first Store reads no file, applies the change and creates the
    // file.
    ASSERT_TRUE(SetAdminPassword("Zebra-41 horse"));
    ASSERT_TRUE(SetAdminUserName("chief"));
    ASSERT_TRUE(SetDatabasePassword("other db secret"));
    const fs::path file = SettingsFilePath();
    EXPECT_EQ(Mode(file), 0600u);
    // Only the hash of the new password is stored.
    EXPECT_EQ(Read(file).find("Zebra-41"), std::string::npos);

    ASSERT_TRUE(LoadSettings());  // as a new process would
    EXPECT_TRUE(VerifyAdminLogin("chief", "Zebra-41 horse"));
    // The default password stops working once the hash of another password is stored.
    EXPECT_FALSE(VerifyAdminLogin("chief", "628"));
    EXPECT_FALSE(VerifyAdminLogin("kt2097", "Zebra-41 horse"));
    EXPECT_EQ(AdminUserName(), "chief");
    EXPECT_EQ(DatabasePassword(), "other db secret");
    EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(SettingsTest, RefusesEmptyValuesAndLineBreaks) {
    ASSERT_TRUE(LoadSettings());
    const std::string before = Read(SettingsFilePath());
    // Each refusal shows one message: an empty value, an LF inside a name, a CR in a password.
    EXPECT_FALSE(SetAdminPassword(""));
    EXPECT_FALSE(SetAdminUserName("a\nadmin_user=x"));
    EXPECT_FALSE(SetDatabasePassword("x\r"));
    EXPECT_EQ(messages.Messages().size(), 3u);
    // The refusals leave both the file and the login unchanged.
    EXPECT_EQ(Read(SettingsFilePath()), before);
    EXPECT_TRUE(VerifyAdminLogin("kt2097", "628"));
}

struct Damage {
    const char* name;
    std::string content;
};

TEST_F(SettingsTest, DamagedFileIsReportedOnceDefaultsUsedFileKept) {
    // A well-formed Argon2id string, so each case other than the hash case fails for its own
    // reason.
    const std::string hash = "$argon2id$v=19$m=65536,t=2,p=1$c29tZXNhbHQ$aGFzaA";
    // Each case fails a different check in Parse: no '=', a missing key, a wrong hash prefix, a
    // repeated key and an empty value.
    const Damage cases[] = {
        {"garbage", "\x01\x02 not a settings file at all\n"},
        {"missing key", "database_password=Secret-Db-9\nadmin_user=boss\n"},
        {"not a hash", "database_password=Secret-Db-9\nadmin_user=boss\nadmin_password_hash=plain628\n"},
        {"repeated key", "database_password=Secret-Db-9\ndatabase_password=x\nadmin_user=boss\n"
                         "admin_password_hash=" + hash + "\n"},
        {"empty value", "database_password=\nadmin_user=boss\nadmin_password_hash=" + hash + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.Clear();
        Write(SettingsFilePath(), c.content);
        // LoadSettings reads anew every time, so each case gets its own fresh report.
        ASSERT_FALSE(LoadSettings());
        EXPECT_EQ(DatabasePassword(), "Rk7Tq2Wm9Vx4Pz3");
        EXPECT_EQ(AdminUserName(), "kt2097");
        ASSERT_EQ(messages.Messages().size(), 1u);
        EXPECT_NE(messages.Messages()[0].text.find("damaged"), std::string::npos);
        EXPECT_NE(messages.Messages()[0].text.find(SettingsFilePath().string()), std::string::npos);

        // Store sees damaged set and refuses before the change runs. It adds one message, and the
        // file keeps its bytes.
        EXPECT_FALSE(SetAdminPassword("new-pass"));  // never overwrites a damaged file
        EXPECT_EQ(messages.Messages().size(), 2u);
        EXPECT_EQ(Read(SettingsFilePath()), c.content);
        // Parse's reasons name keys and line numbers but never values, so the planted value stays
        // out of every message.
        EXPECT_EQ(AllMessageText().find("Secret-Db-9"), std::string::npos);
    }
}

TEST_F(SettingsTest, DamagedFileFoundByFirstUseIsReportedOnlyOnce) {
    // Only the file is planted; LoadSettings is never called.
    Write(SettingsFilePath(), "nonsense\n");
    EXPECT_EQ(DatabasePassword(), "Rk7Tq2Wm9Vx4Pz3");
    EXPECT_EQ(DatabasePassword(), "Rk7Tq2Wm9Vx4Pz3");
    EXPECT_TRUE(VerifyAdminLogin("kt2097", "628"));
    // The first use reads the file and reports; later uses reuse the cached result, so there is
    // one message in all.
    EXPECT_EQ(messages.Messages().size(), 1u);
}

TEST_F(SettingsTest, UnreadableFileIsReportedAndKept) {
    // fs::status sees a folder rather than a regular file, so the file counts as unreadable, not
    // missing.
    fs::create_directories(SettingsFilePath());  // a folder where the file should be
    EXPECT_FALSE(LoadSettings());
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_NE(messages.Messages()[0].text.find("could not be read"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(SettingsFilePath()));
    EXPECT_EQ(DatabasePassword(), "Rk7Tq2Wm9Vx4Pz3");
}

TEST_F(SettingsTest, FolderThatCannotBeCreatedIsReported) {
    // A file sits where the velmora folder should be. The settings path then counts as missing,
    // mkdir passes over the file as existing, and creating the temporary file inside it fails.
    Write(Dir() / "config" / "velmora", "a file, not a folder");
    EXPECT_FALSE(LoadSettings());
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_NE(messages.Messages()[0].text.find("could not be created"), std::string::npos);
    // The defaults stay in use after the failed creation.
    EXPECT_TRUE(VerifyAdminLogin("kt2097", "628"));
}

}  // namespace
}  // namespace vm
