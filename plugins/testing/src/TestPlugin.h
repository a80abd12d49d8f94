#pragma once

// A plug-in for tests: a real result for every mail, every call it receives recorded, and knobs
// to make it answer or fail as a test needs (see README.md).

#include "quillo/component.h"

#include <string>
#include <vector>

namespace quillo::testplugins {

struct Profile {
    const char* name; // the plug-in name, as in "<name>.clsQuilloPlugin"
    const char* version;
    int32_t level;
    bool levelUnreadable = false;
};

class TestPlugin : public component::Implementation {
public:
    explicit TestPlugin(const Profile& profile);

private:
    void record(const char* call) { calls_.emplace_back(call); }
    // The knob's property value when set, else the environment variable <NAME>_<knob>.
    bool knob(const component::Value& property, const char* suffix, std::string& out) const;
    void failIfAsked(const char* member) const;
    std::string processMail(component::Args& a);

    Profile profile_;
    std::vector<std::string> calls_;
    std::vector<std::string> davidNames_, realNames_;
    std::string mailHtml_, mailText_, targetDir_;
    component::Object lastMail_, replaceMail_;
    component::Value result_, failWith_, failMember_; // empty: not set
    std::size_t resultsGiven_ = 0;
};

} // namespace quillo::testplugins
