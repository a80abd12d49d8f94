#pragma once

#include <string>
#include <vector>

namespace quillo::erechnung::testing {

struct SuiteFile {
    std::string path;
    std::string bytes;
};

// The reference invoices of the XRechnung test suite beside the clone, sorted by path; fails the
// test (and returns none) when the suite is missing.
std::vector<SuiteFile> TestSuiteInvoices();
std::string ReadWhole(const std::string& path);

} // namespace quillo::erechnung::testing
