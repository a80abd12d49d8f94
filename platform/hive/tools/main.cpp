/*
 * Connects the process's arguments, standard streams and exit status to the parser and the command
 * runner. The user's hive is opened only once the arguments have proved valid.
 */
#include "RegTool.h"

#include <cstdio>

using namespace quillo;

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    // Matches only when --version is the sole argument.
    if (arguments == QStringList{QStringLiteral("--version")}) {
        std::printf("reg (Quillo) %s\n", QUILLO_VERSION);
        return 0;
    }
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);
    const reg::ParsedArguments parsed = reg::parseRegArguments(arguments);
    if (!parsed.error.isEmpty()) {
        err << "ERROR: Invalid syntax: " << parsed.error << ".\nType \"reg /?\" for usage.\n";
        return 1;
    }
    // The question ends without a newline, hence the explicit flush. At end of input readLine()
    // returns a null string, which counts as "no".
    reg::RegConsole console{out, err, [&](const QString& question) {
                                out << question << Qt::flush;
                                const QString answer = in.readLine().trimmed().toLower();
                                return answer == QLatin1String("y") || answer == QLatin1String("yes");
                            }};
    const auto hive = hive::openUserHive();
    return reg::runReg(parsed.command, *hive, console);
}
