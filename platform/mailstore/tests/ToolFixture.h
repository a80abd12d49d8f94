#pragma once

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace quillo::mailstore::testing {

// The `mailstore` tool's environment: a store root and a hive in a folder of the test's own.
class ToolFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("DAVID_ROOT", (dir.path() / "store").c_str(), 1);
        setenv("QUILLO_HIVE", (dir.path() / "hive.sqlite3").c_str(), 1);
    }
    std::filesystem::path settingsFile() const { return dir.path() / "store" / "quillo-store.conf"; }
    std::string settingsText() const {
        std::ifstream in(settingsFile());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TempDir dir;
};

} // namespace quillo::mailstore::testing
