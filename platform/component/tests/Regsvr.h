#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace quillo::testing {

struct ToolRun {
    int exitCode = -1;
    QString output; // stdout and stderr together
};

// Runs the built regsvr tool with the given arguments, in the test's environment (its hive).
inline ToolRun runRegsvr(const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(QUILLO_REGSVR), arguments);
    process.waitForFinished(-1);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

} // namespace quillo::testing
