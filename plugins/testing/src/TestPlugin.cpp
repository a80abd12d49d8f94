/*
 * Registers the members through which a caller drives a scriptable mail plug-in and reads back
 * what it received. The constructor binds names to lambdas over the object's own fields: the mail
 * members store their arguments there, and the Last... properties hand them out again. ProcessMail
 * does the main work, building its answer from the mail, the target and the attachment names
 * stored by an earlier Attachments call. Scripted failures and answers go through knob(), which is
 * asked anew on each call, so a test can change them between calls.
 */
#include "TestPlugin.h"

#include <csignal>
#include <cstdlib>
#include <fstream>

namespace quillo::testplugins {

using namespace quillo::component;

namespace {
// Raised by a member a test asked to fail.
constexpr int32_t kScriptedFailure = 1001;
} // namespace

TestPlugin::TestPlugin(const Profile& profile) : profile_(profile) {
    property("InterfaceLevel", [this]() -> Value {
        // Thrown when the property is read, not during construction, so the object can be created
        // and still refuse to tell its level.
        if (profile_.levelUnreadable)
            throw ComponentError(kScriptedFailure,
                                 std::string(profile_.name) + " gibt kein InterfaceLevel an");
        return profile_.level;
    });
    property("Version", [this] { return profile_.version; });
    property("Copyright",
             [this] { return "Copyright (C) 2026 Quillo tests (" + std::string(profile_.name) + ")"; });
    property("ShortDescription", [this] { return std::string(profile_.name) + ": Testplugin"; });
    property("LongDescription", [] { return "Ein Plugin nur für Tests: es meldet jede Mail als erledigt."; });

    method("Attachments", [this](Args& a) {
        record("Attachments");
        a.expect(2);
        davidNames_ = a.texts(0);
        realNames_ = a.texts(1);
        // Comes after the arguments are stored, so a test can read them even when this call is
        // told to fail.
        failIfAsked("Attachments");
    });
    method("MailHTML", [this](Args& a) {
        record("MailHTML");
        mailHtml_ = a.text(0);
        failIfAsked("MailHTML");
    });
    method("MailText", [this](Args& a) {
        record("MailText");
        mailText_ = a.text(0);
        failIfAsked("MailText");
    });
    method("ProcessMail", [this](Args& a) { return processMail(a); });

    property("LastCalls", [this] { return calls_; });
    // Empties the call list alone: the stored arguments and the position in RESULTS stay as they
    // are.
    method("ClearCalls", [this] { calls_.clear(); });
    property("LastAttachmentsDavidName", [this] { return davidNames_; });
    property("LastAttachmentsRealName", [this] { return realNames_; });
    property("LastMailHTML", [this] { return mailHtml_; });
    property("LastMailText", [this] { return mailText_; });
    property("LastTargetDir", [this] { return targetDir_; });
    property("LastMail", [this] { return lastMail_; });

    // Kept as a Value because knob() tests it for emptiness; assigning an empty one lets the
    // environment decide again.
    property(
        "Result", [this] { return result_; }, [this](const Value& v) { result_ = v; });
    property(
        "FailWith", [this] { return failWith_; }, [this](const Value& v) { failWith_ = v; });
    property(
        "FailMember", [this] { return failMember_; }, [this](const Value& v) { failMember_ = v; });
    property(
        "ReplaceMail", [this] { return replaceMail_; },
        [this](const Value& v) { replaceMail_ = v.toObject(); });
}

// On false, out is untouched, so a caller's preset default survives. An environment variable that
// is set but empty still counts as set.
bool TestPlugin::knob(const Value& property, const char* suffix, std::string& out) const {
    if (!property.isEmpty()) {
        out = property.toText();
        return true;
    }
    const std::string variable = std::string(profile_.name) + "_" + suffix;
    if (const char* fromEnvironment = std::getenv(variable.c_str())) {
        out = fromEnvironment;
        return true;
    }
    return false;
}

void TestPlugin::failIfAsked(const char* member) const {
    std::string description, failing = "ProcessMail";
    if (!knob(failWith_, "FAIL", description))
        return;
    knob(failMember_, "FAIL_MEMBER", failing);
    if (qc_names_equal(failing.c_str(), member))
        throw ComponentError(kScriptedFailure, description);
}

std::string TestPlugin::processMail(Args& a) {
    // Recorded first, so a call that fails further down still shows in LastCalls.
    record("ProcessMail");
    a.expect(2);
    lastMail_ = a.object(0);
    targetDir_ = a.text(1);
    // lastMail_ was taken before this, so the subject below comes from the mail passed in, not
    // from its replacement.
    if (replaceMail_)
        a.set(0, replaceMail_);
    std::string subject = "(kein Mailobjekt)";
    if (lastMail_) {
        try {
            subject = lastMail_.get("Subject").toText();
        } catch (const ComponentError& e) {
            // An unreadable subject does not fail the call; this text stands in for it in the call
            // log and the answer.
            subject = "(Betreff nicht lesbar: " + e.description + ")";
        }
    }
    // Every call in a file that outlives the process, so a test counts calls across restarts.
    if (std::string file; knob({}, "CALL_LOG", file))
        std::ofstream(file, std::ios::app) << subject << '\n';
    if (std::string fatal; knob({}, "ABORT_ON", fatal) && subject == fatal)
        std::abort(); // as a crash inside a library would end the scanner
    // Before any answer is chosen, so a failing call uses up no entry of RESULTS.
    failIfAsked("ProcessMail");
    if (std::string signal; knob({}, "RAISE", signal)) // as if the program were told to end meanwhile
        std::raise(std::atoi(signal.c_str()));
    std::string scripted;
    if (knob(result_, "RESULT", scripted))
        return scripted;
    if (knob({}, "RESULTS", scripted)) { // one answer a call, in turn
        // Skips one entry per answer already given. With "a|b", the second call starts at 2 and
        // returns "b"; the third gets start 4, past the size of 3, and returns an empty text.
        std::size_t start = 0;
        for (std::size_t n = 0; n < resultsGiven_ && start <= scripted.size(); ++n) {
            const std::size_t bar = scripted.find('|', start);
            start = bar == std::string::npos ? scripted.size() + 1 : bar + 1;
        }
        ++resultsGiven_;
        return start > scripted.size() ? std::string()
                                       : scripted.substr(start, scripted.find('|', start) - start);
    }
    // The first name is not counted, so three names give 2; the empty case is split off because
    // the unsigned size would wrap.
    const size_t attachments = realNames_.empty() ? 0 : realNames_.size() - 1;
    return "+" + std::string(profile_.name) + ": Betreff \"" + subject + "\", " +
           std::to_string(attachments) + " Anhang/Anhänge, Ziel " + targetDir_;
}

} // namespace quillo::testplugins
