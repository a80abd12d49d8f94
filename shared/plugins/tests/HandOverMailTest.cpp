/*
 * Checks the mail hand-over against a real test plug-in, and the splitting of result texts on its
 * own. The plug-in records the calls it gets and can be told through properties what to answer,
 * which member should fail and which mail to put back. The tests set those properties, run
 * HandOverMail and read the records from the same instance.
 */
#include "CodeFolder.h"
#include "quillo/PluginCalls.h"
#include "quillo/PluginLoader.h"

#include <gtest/gtest.h>

using namespace quillo::plugins;
namespace qc = quillo::component;
using quillo::testing::CodeFolder;

namespace {

class HandOver : public ::testing::Test {
protected:
    void SetUp() override {
        // The class can be created by name only after its library has registered; the assertion
        // ends the set-up early if that fails.
        ASSERT_EQ(RegisterDLL(CodeFolder::builtPlugin("PROBEMOD")), Registered);
        plugin = qc::createObject("PROBEMOD.clsQuilloPlugin");
    }

    std::vector<std::string> calls() const { return plugin.get("LastCalls").toTexts(); }

    // Declared before the plug-in, so it is set up first and outlives the instance.
    quillo::testing::UserHiveScope hive;
    qc::Object plugin;
    // Both lists begin with an empty element and keep their attachments from index 1, which is why
    // the expected answer below counts one attachment, not two.
    MailHandOver mail{{"", "/store/m1.$01"}, {"", "Rechnung.pdf"}, "<p>Hallo</p>", "Hallo"};
};

TEST_F(HandOver, TheFourCallsArriveInOrderWithTheMailsData) {
    // A null object is passed on like any other mail; the plug-in answers with "(kein
    // Mailobjekt)".
    qc::Object mailObject;
    EXPECT_EQ(HandOverMail(plugin, "PROBEMOD", mail, mailObject, "/ziel"),
              "+PROBEMOD: Betreff \"(kein Mailobjekt)\", 1 Anhang/Anhänge, Ziel /ziel");
    EXPECT_EQ(calls(), (std::vector<std::string>{"Attachments", "MailHTML", "MailText", "ProcessMail"}));
    EXPECT_EQ(plugin.get("LastAttachmentsDavidName").toTexts(),
              (std::vector<std::string>{"", "/store/m1.$01"}));
    EXPECT_EQ(plugin.get("LastAttachmentsRealName").toTexts(),
              (std::vector<std::string>{"", "Rechnung.pdf"}));
    EXPECT_EQ(plugin.get("LastMailHTML").toText(), "<p>Hallo</p>");
    EXPECT_EQ(plugin.get("LastMailText").toText(), "Hallo");
}

TEST_F(HandOver, TheMailObjectComesBackAsThePluginLeftIt) {
    // Any component object will do here, as the test compares identities and uses nothing of a
    // mail.
    const qc::Object replacement = qc::createObject("PROBEMOD.clsQuilloPlugin");
    plugin.put("ReplaceMail", replacement);
    const qc::Object original = qc::createObject("PROBEMOD.clsQuilloPlugin"); // stands in for a mail
    qc::Object mailObject = original;
    HandOverMail(plugin, "PROBEMOD", mail, mailObject, "/ziel");
    // Equal raw pointers show that the caller's variable now refers to the replacement itself,
    // while LastMail proves that the original was what went in.
    EXPECT_EQ(mailObject.raw(), replacement.raw());
    EXPECT_EQ(plugin.get("LastMail").toObject().raw(), original.raw());
}

// A failure in Attachments or MailText leaves no trace in the result, because the later "+fertig"
// overwrites it. When ProcessMail itself fails, nothing follows to replace the failure text.
TEST_F(HandOver, AFailingCallGivesTheFailureTextUnlessProcessMailAnswers) {
    const struct {
        const char* failingMember;
        QString result;
    } cases[] = {
        {"Attachments", "+fertig"},
        {"MailText", "+fertig"},
        {"ProcessMail", "-Plugin PROBEMOD konnte nicht gestartet werden.\r\nDatei gesperrt"},
    };
    plugin.put("Result", "+fertig");
    plugin.put("FailWith", "Datei gesperrt");
    for (const auto& c : cases) {
        // The instance is shared by all rounds, so the record is emptied to make the count below
        // cover this round alone.
        plugin.call("ClearCalls");
        plugin.put("FailMember", c.failingMember);
        qc::Object mailObject;
        EXPECT_EQ(HandOverMail(plugin, "PROBEMOD", mail, mailObject, "/ziel"), c.result) << c.failingMember;
        // Four even though one of them fails: the failing call is recorded too, and the ones after
        // it are still made.
        EXPECT_EQ(calls().size(), 4u) << c.failingMember;
    }
}

// Covers the texts without a sign as well: "" and "OK" are failures, and so is " +", since a
// leading blank is not skipped. The message loses its first character even then.
TEST(PluginResult, FirstCharacterIsTheVerdictTheRestTheMessage) {
    const struct {
        QString result;
        Verdict verdict;
        QString message;
    } cases[] = {
        {"+", Verdict::Handled, ""},
        {"+2 Dateien kopiert", Verdict::Handled, "2 Dateien kopiert"},
        {"-Zielordner fehlt\r\nZeile 2", Verdict::NotHandled, "Zielordner fehlt\r\nZeile 2"},
        {"", Verdict::Failure, ""},
        {"OK", Verdict::Failure, "K"},
        {" +", Verdict::Failure, "+"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(verdictOf(c.result), c.verdict) << c.result.toStdString();
        EXPECT_EQ(messageOf(c.result), c.message) << c.result.toStdString();
    }
}

} // namespace
