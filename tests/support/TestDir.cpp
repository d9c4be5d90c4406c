#include "tests/support/TestDir.h"

#include <cstdlib>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vm::test {

fs::path SourceDir() {
    const char* s = std::getenv("VELMORA_SOURCE_DIR");
    return s ? fs::path(s) : fs::path(VELMORA_SOURCE_DIR_DEFAULT);
}

fs::path BuildDir() {
    const char* s = std::getenv("VELMORA_BUILD_DIR");
    return s ? fs::path(s) : fs::path(VELMORA_BUILD_DIR_DEFAULT);
}

void TestDir::SetUp() {
    previous_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "velmora-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    fs::create_directories(dir_ / "config");
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    fs::current_path(dir_);
    scope_ = std::make_unique<ScopedMessageSink>(&messages);
}

void TestDir::TearDown() {
    scope_.reset();
    fs::current_path(previous_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

void TestDir::CopyShippedDatabases() {
    const fs::path shipped = BuildDir() / "shipped";
    for (const char* name : {"server.mdb", "client.mdb"}) {
        fs::copy_file(shipped / name, dir_ / name, fs::copy_options::overwrite_existing);
    }
}

}  // namespace vm::test
