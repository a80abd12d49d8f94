#pragma once

#include "RunTool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace quillo::david::testing {

namespace fs = std::filesystem;

// A throw-away store and hive, made by the administrator's tool as on a fresh machine.
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "david-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        root_ = dir_ / "store";
        setenv("DAVID_ROOT", root_.c_str(), 1);
        setenv("QUILLO_HIVE", (dir_ / "hive.sqlite3").c_str(), 1);
        setenv("TZ", "UTC", 1);
        tzset();
        Tool(initArguments());
    }
    // How the tool makes the store: a Maildir++ tree unless a test says otherwise.
    virtual std::string initArguments() const { return "init"; }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs `mailstore` with the arguments; fails the test on an error exit.
    static std::string Tool(const std::string& arguments) {
        const auto result = quillo::mailstore::testing::RunMailstore(arguments);
        EXPECT_EQ(result.status, 0) << arguments << "\n" << result.output;
        return result.output;
    }
    static std::string Fixture(const char* name) { return std::string(MAILSTORE_FIXTURES) + "/" + name; }

    const fs::path& root() const { return root_; }
    const fs::path& dir() const { return dir_; }

private:
    fs::path dir_;
    fs::path root_;
};

} // namespace quillo::david::testing
