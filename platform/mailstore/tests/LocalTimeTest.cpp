#include "Composer.h"
#include "DateValue.h"
#include "MailMessage.h"
#include "ZoneScope.h"

#include <gtest/gtest.h>

#include <string>

using namespace quillo::mailstore;
using quillo::mailstore::testing::ZoneScope;

namespace {

std::string DateHeaderOf(const std::string& message) {
    const auto start = message.find("Date: ");
    return start == std::string::npos ? std::string{} : message.substr(start, message.find('\n', start) - start);
}

// A moment shows as the local date and time of the zone it is read in: in the sent-time field
// (days since 1899-12-30) and in the Date header of an entry written then, which reads back as the
// same moment.
TEST(LocalTime, SentTimeAndDateHeaderFollowTheZone) {
    const struct {
        const char* zone;
        std::int64_t unixTime;
        double days;
        const char* dateHeader;
    } cases[] = {
        {"UTC", 1797404400, 46372 + 7.0 / 24, "Date: Wed, 16 Dec 2026 07:00:00 +0000"},
        {"Europe/Berlin", 1797404400, 46372 + 8.0 / 24, "Date: Wed, 16 Dec 2026 08:00:00 +0100"},
        {"Europe/Berlin", 1782900000, 46204 + 12.0 / 24, "Date: Wed, 1 Jul 2026 12:00:00 +0200"},
        {"America/St_Johns", 1797386400, 46371 + 22.5 / 24, "Date: Tue, 15 Dec 2026 22:30:00 -0330"},
        {"Pacific/Honolulu", 1797404400, 46371 + 21.0 / 24, "Date: Tue, 15 Dec 2026 21:00:00 -1000"},
        {"Europe/Berlin", -14182940, 25404 + (21 * 3600 + 17 * 60 + 40) / 86400.0,
         "Date: Sun, 20 Jul 1969 21:17:40 +0100"},
        // Before the day count's start the whole days count back, the time of day forward. (The
        // parser takes no year before 1900, which no mail has.)
        {"UTC", -2209226400, -1.25, "Date: Fri, 29 Dec 1899 06:00:00 +0000"},
    };
    ZoneScope scope;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.unixTime));
        scope.use(c.zone);
        EXPECT_DOUBLE_EQ(DaysFromUnix(c.unixTime), c.days);
        const std::string entry = ComposeEntry({"Betreff", "Text", 0}, c.unixTime);
        EXPECT_EQ(DateHeaderOf(entry), c.dateHeader);
        if (c.unixTime > -2208988800) { // 1900-01-01
            EXPECT_EQ(MailMessage::FromBytes(entry).sentTimeUnix(), c.unixTime);
        }
    }
}

} // namespace
