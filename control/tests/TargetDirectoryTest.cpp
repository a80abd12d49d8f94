/*
 * Checks how saving judges the target directory of one edited row, by comparing the outcome and
 * the text of every box shown with literal German messages. The fixture's helper runs SaveOnOk
 * against a scripted user interface and flattens both into one string. That form lets the
 * permission test do its work in a forked child and send the result back through a pipe, since
 * memory changed in the child never reaches the parent. File system effects are shared, so the
 * parent checks afterwards that no control file and no folder appeared.
 */
#include "quillo/control/SaveOnOk.h"

#include "SessionFixture.h"
#include "quillo/ScriptedUi.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

using namespace quillo;
using namespace quillo::control;

namespace {

constexpr uid_t kOtherUser = 65534;

// Runs `work` as a user without rights on the test's folders (root's rights would hide every
// refusal) and returns what it wrote to its pipe.
std::string AsAnotherUser(const std::function<std::string()>& work) {
    // Without root the test's own user already lacks write access to a 0555 folder, so the work
    // runs in this process.
    if (::geteuid() != 0)
        return work();
    int out[2];
    if (::pipe(out) != 0)
        return "<no pipe>";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        // The group goes first: after setuid the process no longer has the right to change its
        // group.
        if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0)
            ::_exit(3);
        const std::string text = work();
        // A short write counts as failure. _exit skips the exit handlers and static destructors
        // inherited from the parent, which must run only there.
        const bool written = ::write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    // Reading ends once every write end is closed, hence the parent's own close above. Draining
    // before waitpid matters too: a child blocked on a full pipe would never exit.
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Exit codes 3 and 4 and death by a signal all give a marker that matches no expected text.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "<child failed>";
}

class TargetDirectoryTest : public quillo::control::testing::SessionFixture {
protected:
    EditedRow Edited(const QString& targetDir) const { return {"Eingang", "FILEDROP", targetDir, true}; }

    // What OK does with the target: the outcome, then every box, one per line.
    std::string Ok(const QString& targetDir) {
        // No answers are scripted, because a refusal must come without a question.
        quillo::testing::ScriptedUi ui;
        const SaveOutcome outcome = SaveOnOk(ui, session, Edited(targetDir));
        std::string text = outcome == SaveOutcome::Saved       ? "saved"
                           : outcome == SaveOutcome::Cancelled ? "cancelled"
                           : outcome == SaveOutcome::Refused   ? "refused"
                                                               : "write failed";
        for (const auto& box : ui.shown)
            text += "\n" + box.text.toStdString();
        return text;
    }
};

// A target the scanner's plug-in could not use, or one whose files could be loaded as code, is
// refused before anything is written, with the reason, and without the creation question.
TEST_F(TargetDirectoryTest, RefusesTargetsThatCannotTakeFilesOrWouldReachTheCodeFolder) {
    const QString code = session.codeFolder;
    const QString file = QDir(dir.path()).filePath("eine-datei");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_TRUE(QFile::link(code, QDir(dir.path()).filePath("zum-code")));
    const QString refusedTail = "\r\n\r\nEs wurde nichts gespeichert.";
    // Shared by three cases: the code folder, a path below it and the fixture's folder itself.
    const QString inCode = " ist der Code-Ordner " + code +
                           ", liegt darin oder führt dorthin. Dort abgelegte Dateien würden als Plugins "
                           "geladen; bitte ein anderes Verzeichnis wählen." +
                           refusedTail;

    const struct {
        QString target;
        QString says;
    } cases[] = {
        {"rel-out",
         "Ziel-Verzeichnis rel-out ist kein vollständiger Pfad. Bitte den Pfad ab \"/\" angeben, von "
         "hier aus also " +
             QDir::current().absoluteFilePath("rel-out") + "." + refusedTail},
        {code, "Ziel-Verzeichnis " + code + inCode},
        {code + "/Unterordner", "Ziel-Verzeichnis " + code + "/Unterordner" + inCode},
        {dir.filePath("zum-code"), "Ziel-Verzeichnis " + dir.filePath("zum-code") +
                                       " führt über den symbolischen Link " + dir.filePath("zum-code") +
                                       ". Quillo folgt beim Ablegen keinem Link; bitte den Pfad ohne Link "
                                       "angeben, hier also " +
                                       code + "." + refusedTail},
        {dir.path(), "Ziel-Verzeichnis " + dir.path() + inCode},
        {file, "Ziel-Verzeichnis " + file + " ist eine Datei, kein Verzeichnis." + refusedTail},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ok(c.target), "refused\n" + c.says.toStdString());
        // Checked after each case, so a file written for one target is reported with that target.
        EXPECT_FALSE(QFile::exists(session.controlFilePath)) << c.target.toStdString();
        EXPECT_FALSE(QFile::exists(code + "/Unterordner"));
    }
}

// The user who saves is the one whose scanner writes there: a folder they cannot write is refused
// with the system's reason; one they cannot create is asked about again, with the reason, until
// they cancel.
TEST_F(TargetDirectoryTest, AFolderTheUserCannotWriteIsRefusedAndOneTheyCannotCreateAskedAgainWithTheReason) {
    const QString locked = QDir(dir.path()).filePath("gesperrt");
    ASSERT_TRUE(QDir().mkpath(locked));
    // Mode 0555 lets the other user list and enter both folders but not write. Both are needed, as
    // the path to the inner one leads through the outer one. The inner folder is created first,
    // while the outer is still writable.
    for (const QString& folder : {dir.path(), locked})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    const QString missing = locked + "/neu";
    const std::string permissionDenied = "Permission denied";

    const std::string seen = AsAnotherUser([&] {
        std::string text = Ok(locked) + "\n--\n";
        quillo::testing::ScriptedUi ui;
        // Two tries to create the folder fail, then the user cancels. That makes three boxes: the
        // first plain, the second and third with the reason.
        ui.answers = {Answer::Ok, Answer::Ok, Answer::Cancel};
        text +=
            SaveOnOk(ui, session, Edited(missing)) == SaveOutcome::Cancelled ? "cancelled" : "not cancelled";
        for (const auto& box : ui.shown)
            text += "\n" + box.text.toStdString();
        return text;
    });
    ::chmod(QFile::encodeName(dir.path()).constData(), 0700);

    const std::string asked = "Ziel-Verzeichnis " + missing.toStdString() + " existiert nicht (mehr)!\r\n";
    const std::string askedAgain =
        asked + "Es konnte nicht angelegt werden: " + permissionDenied + "\r\nSoll es angelegt werden?";
    // The part before "--" comes from the locked folder, the rest from the missing one below it.
    EXPECT_EQ(seen, "refused\nZiel-Verzeichnis " + locked.toStdString() + " ist nicht beschreibbar: " +
                        permissionDenied + "\r\n\r\nEs wurde nichts gespeichert.\n--\ncancelled\n" + asked +
                        "Soll es angelegt werden?\n" + askedAgain + "\n" + askedAgain);
    EXPECT_FALSE(QFile::exists(session.controlFilePath));
    EXPECT_FALSE(QFile::exists(missing));
}

} // namespace
