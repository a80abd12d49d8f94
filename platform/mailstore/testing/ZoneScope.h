#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace quillo::mailstore::testing {

// Sets the time zone of this process (TZ, then tzset: localtime_r reads TZ only once otherwise)
// and puts the previous one back when it goes.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone = nullptr) {
        if (const char* previous = std::getenv("TZ"))
            saved_ = previous;
        if (zone)
            use(zone);
    }
    ~ZoneScope() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

    void use(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

} // namespace quillo::mailstore::testing
