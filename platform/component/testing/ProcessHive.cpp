// Compiled into every test program that registers classes: the whole process gets a hive of its
// own before any test runs, so that nothing a test leaves running (a registration thread that
// overran its wait) can ever reach the real user's hive.

#include <QTemporaryDir>
#include <QtGlobal>

namespace {

struct ProcessHive {
    QTemporaryDir dir;
    ProcessHive() { qputenv("QUILLO_HIVE", dir.filePath("process-hive.sqlite3").toUtf8()); }
};

const ProcessHive processHive;

} // namespace
