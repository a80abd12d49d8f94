// The example plug-in is built with the very command its README gives, outside CMake.

#include "Regsvr.h"
#include "quillo/component.h"
#include "quillo/testing/UserHiveScope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace qc = quillo::component;

namespace {

// Follows the README of the example as a reader would: takes the compile command from its text,
// builds the plug-in in a scratch folder, registers the library and calls the object it makes. The
// steps depend on each other, so a failed one ends the test at once. The hive scope supplies both
// the scratch folder and the hive, and removes them together.
QString readmeCommand() {
    QFile readme(QStringLiteral(QUILLO_EXAMPLE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    const auto lines = QString::fromUtf8(readme.readAll()).split('\n');
    // The first line that starts with "c++ " counts. Without one, or without a README, the result
    // is empty and the test stops at its first assertion.
    for (const QString& line : lines)
        if (line.startsWith("c++ "))
            return line;
    return {};
}

TEST(ComponentExample, BuildsWithTheDocumentedCommandThenRegistersLoadsAndRuns) {
    quillo::testing::UserHiveScope hive;
    const QString command = readmeCommand();
    ASSERT_FALSE(command.isEmpty());
    // The source is copied so that the build writes into the scratch folder and not beside the
    // example.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLO_EXAMPLE_DIR "/Example.cpp"),
                            QDir(hive.folder()).filePath("Example.cpp")));

    QProcess compiler;
    compiler.setWorkingDirectory(hive.folder());
    // Puts the compiler's messages into the output that a failed build prints below.
    compiler.setProcessChannelMode(QProcess::MergedChannels);
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUILLO_INCLUDE", QStringLiteral(QUILLO_COMPONENT_INCLUDE_DIR));
    environment.insert("QUILLO_LIB", QFileInfo(QStringLiteral(QUILLO_RUNTIME_LIBRARY)).absolutePath());
    compiler.setProcessEnvironment(environment);
    // Run by a shell, so the line can use the variables set above.
    compiler.start("/bin/sh", {"-c", command});
    // -1 waits without a time limit, as a compile may take longer than the default 30 seconds.
    ASSERT_TRUE(compiler.waitForFinished(-1));
    ASSERT_EQ(compiler.exitCode(), 0) << compiler.readAll().toStdString();

    const QString library = QDir(hive.folder()).filePath("EXAMPLE.dll");
    const auto registered = quillo::testing::runRegsvr({library});
    ASSERT_EQ(registered.exitCode, 0) << registered.output.toStdString();

    const qc::Object plugin = qc::createObject("EXAMPLE.clsQuilloPlugin");
    EXPECT_EQ(plugin.get("InterfaceLevel").toInt32(), 1);
    // The entry at index 0 is an empty placeholder; the expected text counts one attachment, not
    // two.
    std::vector<std::string> davidNames{"", "/store/1.$01"}, realNames{"", "a.pdf"};
    plugin.call("Attachments", davidNames, realNames);
    // Left empty on purpose: the call must also work with an object argument that refers to
    // nothing.
    qc::Object mail;
    EXPECT_EQ(plugin.call("ProcessMail", mail, "/target").toText(),
              "+Beispiel: 1 Anhang/Anhaenge fuer /target");
}

} // namespace
