/*
 * Loads the XRechnung test suite from the folder compiled in as QUILLO_XRECHNUNG_TESTSUITE: every
 * .xml file below it is read whole into memory beside its path.
 */
#include "TestSuite.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace quillo::erechnung::testing {

// Binary mode keeps the bytes as stored; a file that can't be opened gives an empty string.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<SuiteFile> TestSuiteInvoices() {
    namespace fs = std::filesystem;
    const fs::path root = QUILLO_XRECHNUNG_TESTSUITE;
    std::vector<SuiteFile> files;
    // ADD_FAILURE records the failure without leaving the function, which a function returning a
    // value needs.
    if (!fs::is_directory(root)) {
        ADD_FAILURE() << "The XRechnung test suite is missing: expected at " << root
                      << " (shared/xrechnung-testsuite beside the clone)";
        return files;
    }
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension() == ".xml")
            files.push_back({entry.path().string(), ReadWhole(entry.path().string())});
    // Directory iteration has no fixed order; sorting makes runs comparable.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return files;
}

} // namespace quillo::erechnung::testing
