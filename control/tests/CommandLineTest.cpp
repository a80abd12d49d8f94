/*
 * Feeds argument lists to ParseCommandLine and checks the mode, the archive folder, the requested
 * settings and the error text in its result. Nothing is carried out, so the paths need not exist.
 * Errors come back as text in the result, which is why successful cases check for an empty one
 * first or look at the mode directly.
 */
#include "quillo/control/CommandLine.h"

#include <gtest/gtest.h>

using namespace quillo::control;

namespace {

TEST(CommandLine, OptionsSelectTheModeAndTheRestIsTheArchiveFolder) {
    // The folder arrives in two pieces, as an unquoted path with a blank would. Words that belong
    // to no option are joined with one blank, even with an option between them. The interval is
    // given with a decimal comma.
    const ParsedCommandLine save = ParseCommandLine({"/store/.Mein", "--method", "FILEDROP", "Archiv", "--target",
                                                     "/srv/ziel", "--active", "1", "--interval", "0,5",
                                                     "--down-time", "02:30"});
    ASSERT_TRUE(save.error.isEmpty()) << save.error.toStdString();
    EXPECT_EQ(save.mode, CommandMode::Save);
    EXPECT_EQ(save.archiveFolder, "/store/.Mein Archiv");
    EXPECT_EQ(save.request.method, "FILEDROP");
    EXPECT_EQ(save.request.targetDir, "/srv/ziel");
    EXPECT_EQ(save.request.active, true);
    // Intervals are kept in tenths, so "0,5" becomes 5 and no fraction has to be stored.
    EXPECT_EQ(save.request.intervalTenths, 5);
    EXPECT_EQ(save.request.downTime, QTime(2, 30));

    const ParsedCommandLine off = ParseCommandLine({"/a", "--no-down-time", "--active", "0"});
    EXPECT_EQ(off.mode, CommandMode::Save);
    EXPECT_TRUE(off.request.noDownTime);
    EXPECT_EQ(off.request.active, false);
    // A setting that was not given stays unset, which differs from one given as off, like active
    // above.
    EXPECT_FALSE(off.request.method);

    EXPECT_EQ(ParseCommandLine({"/a"}).mode, CommandMode::Form);
    EXPECT_EQ(ParseCommandLine({}).mode, CommandMode::Form);
    EXPECT_EQ(ParseCommandLine({"/a", "--show"}).mode, CommandMode::Show);
    EXPECT_EQ(ParseCommandLine({"--update-plugins"}).mode, CommandMode::UpdatePlugins);
    EXPECT_EQ(ParseCommandLine({"/a", "--bogus", "--help"}).mode, CommandMode::Form) << "stops at --bogus";
    EXPECT_EQ(ParseCommandLine({"--help"}).mode, CommandMode::Help);
}

TEST(CommandLine, IntervalsAreTheFormsSteps) {
    // Only certain steps pass: 7 is accepted, but 7.5 and 12 are refused although they lie within
    // the range. Since "0" is refused as well, 0 is free to mark refusal in this table.
    const struct {
        const char* text;
        int tenths; // 0: refused
    } cases[] = {{"0.1", 1}, {"1", 10}, {"1.5", 15}, {"5", 50}, {"7", 70}, {"15", 150}, {"60", 600},
                 {"0", 0},   {"0.05", 0}, {"1.2", 0}, {"7.5", 0}, {"12", 0}, {"61", 0}, {"-1", 0}, {"x", 0}};
    for (const auto& c : cases) {
        const ParsedCommandLine parsed = ParseCommandLine({"/a", "--interval", c.text});
        if (c.tenths == 0)
            EXPECT_TRUE(parsed.error.contains("--interval")) << c.text;
        else
            EXPECT_EQ(parsed.request.intervalTenths, c.tenths) << c.text;
    }
}

// The texts are compared in full, so rewording a message means changing it here too. Settings
// without a folder are an error, whereas an empty command line is not and opens the form.
TEST(CommandLine, UsageErrorsSayWhatIsWrong) {
    const struct {
        QStringList arguments;
        const char* error;
    } cases[] = {
        {{"/a", "--bogus"}, "unknown option --bogus"},
        {{"/a", "--method"}, "--method needs a value"},
        {{"/a", "--active", "ja"}, "--active takes 1 or 0, not \"ja\""},
        {{"/a", "--down-time", "2 Uhr"}, "--down-time takes a time as HH:MM, not \"2 Uhr\""},
        {{"/a", "--down-time", "02:00", "--no-down-time"}, "--down-time and --no-down-time exclude each other"},
        {{"/a", "--show", "--active", "1"}, "--show and --update-plugins take no settings"},
        {{"/a", "--show", "--update-plugins"}, "--update-plugins cannot be combined with other options"},
        {{"--active", "1"}, "the archive's folder is missing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseCommandLine(c.arguments).error, QString::fromUtf8(c.error)) << c.arguments.join(' ').toStdString();
}

} // namespace
