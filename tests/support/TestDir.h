// Every test runs in a fresh temporary folder: the working directory, the
// settings folder (XDG_CONFIG_HOME) and a recording message sink are all the
// test's own, so tests can run side by side and leave nothing behind.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/ui/Messages.h"

namespace vm::test {

// Folder of the source tree and of the build (for fixtures and shipped files).
std::filesystem::path SourceDir();
std::filesystem::path BuildDir();

class TestDir : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::filesystem::path& Dir() const { return dir_; }
    // Copies the shipped, empty server.mdb and client.mdb into the folder.
    void CopyShippedDatabases();

    RecordingSink messages;

private:
    std::filesystem::path dir_;
    std::filesystem::path previous_;
    std::unique_ptr<ScopedMessageSink> scope_;
};

}  // namespace vm::test
