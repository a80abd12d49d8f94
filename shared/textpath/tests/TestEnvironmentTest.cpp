#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Every test process gets the locale and zone its CMake function names, not the caller's.
TEST(TestEnvironment, LocaleAndZoneReachTheTest) {
    const char* locale = std::getenv("LC_ALL");
    const char* zone = std::getenv("TZ");
    ASSERT_NE(locale, nullptr);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(std::string(locale), "C.UTF-8");
    EXPECT_EQ(std::string(zone), QUILLO_TEST_TZ);
    EXPECT_EQ(std::string(std::getenv("QT_QPA_PLATFORM")), "offscreen");
}

} // namespace
