/*
 * Prints the pass status stored by the scanner as a table on stdout. It logs on to the mail store
 * just to learn the archive root, from which the code folder follows, and logs off before reading.
 * The result is 0 on success, or 1 with a message on stderr if the logon or the reading fails.
 */
#include "quillo/scanner/StatusCommand.h"

#include "quillo/CodeFolder.h"
#include "quillo/David.h"
#include "quillo/OutsideText.h"
#include "quillo/scanner/PassStatus.h"

#include <cstdio>
#include <exception>

namespace quillo::scanner {

int PrintPassStatus() {
    QString codeFolder;
    try {
        const david::DvISEApi api = david::DvISEApi::Create();
        david::DavidConnection connection = api.Logon();
        codeFolder = CodeFolderFor(QString::fromStdString(connection.ArchiveRootPath()));
        connection.Logoff();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Quillo --status: the mail store cannot be opened: %s\n",
                     EscapeOutsideText(e.what()).c_str());
        return 1;
    }
    QString error;
    const auto status = ReadPassStatus(PassStatusPathIn(codeFolder), &error);
    if (!status) {
        std::fprintf(stderr, "Quillo --status: %s (the scanner writes it after its first pass)\n",
                     qUtf8Printable(error));
        return 1;
    }
    std::fputs(qUtf8Printable(PassStatusTable(*status)), stdout);
    return 0;
}

} // namespace quillo::scanner
