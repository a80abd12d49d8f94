/*
 * Tests the command-line registry tool at three levels: its argument parser alone, parser and
 * runReg together on the fixture's hive, and the built program in a process of its own. In the
 * second level a table of steps is played in order, with output caught in strings and questions
 * answered from a list. Since the steps share one hive, each depends on those before it.
 */
#include "RegTool.h"
#include "TempHive.h"

#include <QFile>
#include <QProcess>

using namespace quillo;

namespace {

// One command line with what it must give. The fields with defaults come last, so a step lists
// them only when it expects error output or questions.
struct Step {
    QStringList arguments;
    int status;
    QString outContains;
    QString errContains = {};
    QStringList answers = {}; // to the questions asked, in order
};

// Nothing expected means nothing written: a stray message on success is a fault too.
void expectHolds(const QString& stream, const QString& expected, const std::string& where) {
    if (expected.isEmpty())
        EXPECT_TRUE(stream.isEmpty()) << where << "\n" << stream.toStdString();
    else
        EXPECT_TRUE(stream.contains(expected)) << where << "\n" << stream.toStdString();
}

// Adds to the hive fixture a way to play one step: parse the arguments, run the command with a
// console made of strings, then compare status and both streams.
class RegTool : public TempHive {
protected:
    void run(const Step& step) {
        const reg::ParsedArguments parsed = reg::parseRegArguments(step.arguments);
        // The steps are all meant to parse, so an error here ends the step before a half-filled
        // command is run.
        ASSERT_TRUE(parsed.error.isEmpty()) << parsed.error.toStdString();
        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        QStringList answers = step.answers;
        // The question is written to standard output, where a step can look for it. Once the
        // answers are used up it is refused, so an unexpected question cannot block the test.
        reg::RegConsole console{outStream, errStream, [&](const QString& question) {
                                    outStream << question;
                                    return !answers.isEmpty() && answers.takeFirst() == QLatin1String("yes");
                                }};
        const int status = reg::runReg(parsed.command, *hive, console);
        const std::string where = step.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(status, step.status) << where << "\n" << err.toStdString();
        expectHolds(out, step.outContains, where + " (standard output)");
        expectHolds(err, step.errContains, where + " (standard error)");
        // An answer left over means that a question the step counted on was never asked.
        EXPECT_TRUE(answers.isEmpty()) << where << ": not every answer was asked for";
    }
};

const QString kDone = QStringLiteral("HKCU\\SOFTWARE\\Ambervale\\Quillo\\Done");
const QString kMissing = QStringLiteral("unable to find the specified registry key or value");
const QString kSuccess = QStringLiteral("The operation completed successfully.");

TEST_F(RegTool, QueriesAddsAndDeletesLikeTheWindowsTool) {
    // The value A_B shows the flow: it is stored as 12, stays 12 after a "no" to overwriting, and
    // becomes 13 after a "yes", still listed as A_B although the command said a_b. The number
    // 4294967296 is one more than 32 bits hold and is refused. Deleting with /va empties the key
    // but keeps it, so the next query prints the key line alone.
    const QList<Step> steps = {
        {{"query", kDone}, 1, {}, kMissing},
        {{"add", kDone, "/v", "A_B", "/t", "REG_SZ", "/d", "12", "/f"}, 0, kSuccess},
        {{"add", kDone, "/v", "Eingänge", "/t", "REG_DWORD", "/d", "0x10"}, 0, kSuccess},
        {{"add", kDone, "/ve", "/d", "standard"}, 0, kSuccess},
        {{"query", "hkey_current_user\\software\\ambervale\\quillo\\done", "/v", "a_b"},
         0,
         "\nHKEY_CURRENT_USER\\software\\ambervale\\quillo\\done\n    A_B    REG_SZ    12\n\n"},
        {{"query", kDone},
         0,
         "\nHKEY_CURRENT_USER\\SOFTWARE\\Ambervale\\Quillo\\Done\n    A_B    REG_SZ    12\n"
         "    Eingänge    REG_DWORD    0x10\n    (Default)    REG_SZ    standard\n\n"},
        {{"query", "HKCU\\SOFTWARE\\Ambervale\\Quillo\\"},
         0,
         "\nHKEY_CURRENT_USER\\SOFTWARE\\Ambervale\\Quillo\\Done\n"},
        {{"query", kDone, "/v", "AXB"}, 1, {}, kMissing},
        {{"add", kDone, "/v", "a_b", "/d", "13"}, 1, "Value a_b exists, overwrite(Yes/No)? ", {}, {"no"}},
        {{"query", kDone, "/v", "A_B"}, 0, "REG_SZ    12\n"},
        {{"add", kDone, "/v", "a_b", "/d", "13"}, 0, kSuccess, {}, {"yes"}},
        {{"query", kDone, "/v", "A_B"}, 0, "    A_B    REG_SZ    13\n"},
        {{"add", kDone, "/v", "big", "/t", "REG_DWORD", "/d", "4294967296"}, 1, {}, "no REG_DWORD number"},
        {{"delete", kDone, "/v", "AXB", "/f"}, 1, {}, kMissing},
        {{"delete", kDone, "/v", "A_B"}, 0, "Delete the registry value A_B (Yes/No)? ", {}, {"yes"}},
        {{"delete", kDone, "/va", "/f"}, 0, kSuccess},
        {{"query", kDone}, 0, "\\Done\n\n"},
        {{"delete", "HKCU\\SOFTWARE\\Ambervale"}, 1, "cancelled", {}, {"no"}},
        {{"delete", "HKCU\\SOFTWARE\\Ambervale", "/f"}, 0, kSuccess},
        {{"query", "HKCU\\SOFTWARE\\Ambervale"}, 1, {}, kMissing},
        {{"delete", "HKCU\\SOFTWARE\\Ambervale", "/f"}, 1, {}, kMissing},
    };
    for (const Step& step : steps)
        run(step);
}

TEST_F(RegTool, RefusesMalformedCommandLinesWithTheReason) {
    // Each command line is paired with a part of the message that names its fault, such as the
    // option at issue, so that a refusal for some other reason does not pass. An /add of data
    // needs /v or /ve, and /v cannot be joined with /va.
    const QList<QPair<QStringList, QString>> cases = {
        {{"frob", "HKCU\\x"}, "unknown operation"},
        {{"query"}, "key is missing"},
        {{"query", "HKLM\\SOFTWARE"}, "HKCU\\"},
        {{"query", "HKCU\\x", "/f"}, "\"/f\""},
        {{"query", "HKCU\\x", "/v"}, "\"/v\""},
        {{"add", "HKCU\\x", "/v", "n", "/t", "REG_BINARY"}, "REG_BINARY"},
        {{"add", "HKCU\\x", "/d", "1"}, "/v NAME"},
        {{"delete", "HKCU\\x", "/v", "n", "/va"}, "\"/va\""},
    };
    for (const auto& [arguments, reason] : cases) {
        // Parsing alone must find these faults; no command is run and the hive is not touched.
        const QString error = reg::parseRegArguments(arguments).error;
        EXPECT_TRUE(error.contains(reason))
            << arguments.join(' ').toStdString() << ": " << error.toStdString();
    }
}

TEST_F(RegTool, TheProgramWorksOnTheHiveThatQuilloHiveNames) {
    // Runs the built program and returns its exit code and output. The variable is set only in the
    // child's environment, so this process keeps its own.
    auto reg = [this](const QStringList& arguments) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILLO_HIVE"), path);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QUILLO_REG_PROGRAM), arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        // The output is decoded as UTF-8, which the umlauts in the comparison below depend on.
        return std::pair{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
    };
    EXPECT_EQ(reg({"query", "HKCU\\k", "/v", "n"}).first, 1);
    // The failed query went through the whole program and still must not have created the hive
    // file.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(reg({"add", "HKCU\\k", "/v", "n", "/d", "Grüße", "/f"}).first, 0);
    // No /t was given, so the value comes back as REG_SZ; reading it in a new process shows that
    // it was kept in the file.
    EXPECT_EQ(reg({"query", "HKCU\\k", "/v", "n"}),
              std::pair(0, QStringLiteral("\nHKEY_CURRENT_USER\\k\n    n    REG_SZ    Grüße\n\n")));
    // A command line that cannot be parsed ends with 1, the same status as a query that finds
    // nothing.
    EXPECT_EQ(reg({"bogus"}).first, 1);
}

} // namespace
