/*
 * Tests how a hive treats the state of the file beneath it: garbage, a foreign database, an empty
 * file, missing permissions, an impossible folder and a lock held elsewhere. The tests prepare the
 * file at the fixture's path, then call the hive and compare result codes with what is in the
 * file. Permission checks run in a forked child, and the lock test uses a replaced SQLite sleep
 * function to learn when a write is waiting.
 */
#include "TempHive.h"

#include <QFile>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

using namespace quillo::hive;

namespace {

using HiveFile = TempHive;

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened yields an empty array, the same as an empty file.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs `check` in a child process that, when the tests run as root, gives up its privileges first:
// file permissions bind only an unprivileged user. The child's exit status is the result.
int runUnprivileged(const std::function<int()>& check) {
    const pid_t child = fork();
    if (child == 0) {
        // The group goes first: once setuid has given up root, setgid would be refused. Status 100
        // keeps a failure here apart from the statuses that the check returns.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(100);
        // _exit ends the child without running exit handlers or the fixture's teardown, which
        // belong to the parent.
        _exit(check());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal gives 200 plus the signal number, so SIGKILL (9) gives 209 and
    // cannot pass for the 0 of success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

TEST_F(HiveFile, AFileOfGarbageIsReportedAsDamagedAndLeftAlone) {
    // SQLite recognises a database by the fixed text at its start, which this prefix replaces, so
    // the file is rejected by its first bytes.
    const QByteArray garbage = QByteArray(4096, '\x5a').prepend("garbage, not a database");
    writeFile(path, garbage);

    Value out;
    EXPECT_EQ(hive->readValue(QStringLiteral("k"), QStringLiteral("v"), out), Damaged);
    EXPECT_TRUE(hive->lastError().contains(path)) << hive->lastError().toStdString();
    EXPECT_EQ(hive->writeValue(QStringLiteral("k"), QStringLiteral("v"), Value::dword(1)), Damaged);
    EXPECT_EQ(hive->deleteKey(QStringLiteral("k")), Damaged);
    QStringList subkeys;
    EXPECT_EQ(hive->listSubkeys(QString(), subkeys), Damaged);
    // The refused write and delete must not have replaced or truncated the file, so its bytes are
    // compared as a whole.
    EXPECT_EQ(fileBytes(path), garbage);
}

TEST_F(HiveFile, AnSqliteDatabaseThatIsNoHiveIsReportedAsDamaged) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    // The file is a valid SQLite database here, so the hive has to notice that its own tables are
    // absent rather than rely on SQLite to reject the file.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE other (x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    Value out;
    EXPECT_EQ(hive->readValue(QStringLiteral("k"), QStringLiteral("v"), out), Damaged);
    EXPECT_EQ(hive->writeValue(QStringLiteral("k"), QStringLiteral("v"), Value::dword(1)), Damaged);
}

TEST_F(HiveFile, AnEmptyFileLeftByAnInterruptedFirstWriteReadsAsEmptyAndTakesWrites) {
    // SQLite takes a file of zero bytes for an empty database, so this is no damage: reads give
    // NotFound and the first write fills it.
    writeFile(path, QByteArray());

    Value out;
    EXPECT_EQ(hive->readValue(QStringLiteral("k"), QStringLiteral("v"), out), NotFound);
    ASSERT_EQ(hive->writeValue(QStringLiteral("k"), QStringLiteral("v"), Value::dword(3)), Ok);
    // A second handle reads the value, which shows that it reached the file and not just the first
    // handle's state.
    EXPECT_EQ(openHive(path)->readValue(QStringLiteral("k"), QStringLiteral("v"), out), Ok);
    EXPECT_EQ(out, Value::dword(3));
}

TEST_F(HiveFile, AReadOnlyHiveCanBeReadButRefusesWrites) {
    ASSERT_EQ(hive->writeValue(QStringLiteral("k"), QStringLiteral("v"), Value::string("kept")), Ok);
    // The fixture's handle is dropped before the permissions change, so the later opens start from
    // the restricted file.
    hive.reset();
    // The folder becomes read-only as well, since SQLite creates its journal files beside the
    // database.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                                      QFile::ExeOther));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadOther));

    const int outcome = runUnprivileged([this] {
        const auto readOnly = openHive(path);
        const Result write = readOnly->writeValue(QStringLiteral("k"), QStringLiteral("v"), Value::dword(1));
        // Either refusal is accepted. The child's statuses tell the cases apart: 1 for an
        // unexpected write result, 2 for a wrong value read, 3 for an unexpected read result.
        if (write != AccessDenied && write != Damaged)
            return 1;
        Value out;
        const Result read = readOnly->readValue(QStringLiteral("k"), QStringLiteral("v"), out);
        if (read == Ok && out != Value::string("kept"))
            return 2;
        return read == Ok || read == AccessDenied ? 0 : 3;
    });
    // The owner gets write access to the folder back before the checks below, which open the hive
    // again in this process.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(outcome, 0);
    Value out;
    EXPECT_EQ(openHive(path)->readValue(QStringLiteral("k"), QStringLiteral("v"), out), Ok);
    EXPECT_EQ(out, Value::string("kept"));
}

TEST_F(HiveFile, AHiveInAFolderThatCannotBeCreatedRefusesWrites) {
    // A plain file stands where the hive's folder would have to be, which stops even root from
    // creating it, so no change of user is needed.
    writeFile(dir.filePath(QStringLiteral("plain")), "a file, not a folder");
    const auto blocked = openHive(dir.filePath(QStringLiteral("plain/hive.sqlite3")));

    EXPECT_EQ(blocked->writeValue(QStringLiteral("k"), QStringLiteral("v"), Value::dword(1)), AccessDenied);
    EXPECT_TRUE(blocked->lastError().contains(QStringLiteral("plain"))) << blocked->lastError().toStdString();
}

// SQLite's busy handler sleeps through the connection's VFS: the first sleep of a connection opened
// while this is in place tells that its write waits for a lock.
class FirstBusySleep {
public:
    FirstBusySleep() {
        original_ = sqlite3_vfs_find(nullptr);
        watching_ = *original_;
        watching_.zName = "quillo-busy-watch";
        watching_.xSleep = [](sqlite3_vfs*, int microseconds) {
            // The exchange hands the promise to the first sleep alone; a second set_value on the
            // same promise would throw.
            if (std::promise<void>* first = slept_.exchange(nullptr))
                first->set_value();
            return original_->xSleep(original_, microseconds);
        };
        slept_ = &promise_;
        sqlite3_vfs_register(&watching_, 1);
    }
    ~FirstBusySleep() {
        sqlite3_vfs_unregister(&watching_);
        // Registering the original again with 1 makes it the default for connections opened later.
        sqlite3_vfs_register(original_, 1);
    }
    std::future<void> future() { return promise_.get_future(); }

private:
    // These are static because xSleep is a plain function pointer, so the lambda cannot capture
    // the object. Only one watch can therefore exist at a time.
    static inline sqlite3_vfs* original_ = nullptr;
    static inline std::atomic<std::promise<void>*> slept_{nullptr};
    sqlite3_vfs watching_{};
    std::promise<void> promise_;
};

// A hive still in the rollback journal has 1 at offset 18 of its header, one in write-ahead logging 2.
int journalFormat(const QString& path) {
    const QByteArray header = fileBytes(path);
    // Offset 18 needs at least 19 bytes; a missing or shorter file gives 0, which matches neither
    // format.
    return header.size() > 18 ? header[18] : 0;
}

TEST_F(HiveFile, ANewHiveLockedByAnotherProgramTakesTheWriteAndSwitchesToWalOnTheNextOne) {
    // Another program is writing the new hive: its write lock makes the switch to write-ahead
    // logging fail at once, without waiting, while the write itself waits for the lock.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &writer), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once. The table is never committed, so after the
    // rollback the file holds nothing foreign.
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE; CREATE TABLE t (x)", nullptr, nullptr, nullptr), SQLITE_OK);
    FirstBusySleep busy;
    const auto opened = openHive(path); // after the watch, so that it sleeps through it
    // The release needs its own thread, as this one is blocked inside writeValue until the lock is
    // gone.
    std::thread releaser([writer, waiting = busy.future()] {
        // The limit of 30 seconds lets the thread finish even if the write never sleeps.
        waiting.wait_for(std::chrono::seconds(30)); // the hive's write waits for the lock now
        sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    });
    const Result first = opened->writeValue(QStringLiteral("k"), QStringLiteral("v"), Value::dword(1));
    // The thread uses the writer connection, so it must end before the connection is closed.
    releaser.join();
    sqlite3_close(writer);
    ASSERT_EQ(first, Ok) << opened->lastError().toStdString();
    // The first write succeeded without the switch, so the header still says 1; the next write
    // finds no lock and changes it to 2.
    EXPECT_EQ(journalFormat(path), 1);

    ASSERT_EQ(opened->writeValue(QStringLiteral("k"), QStringLiteral("w"), Value::dword(2)), Ok);
    EXPECT_EQ(journalFormat(path), 2);
    Value out;
    const auto other = openHive(path);
    ASSERT_EQ(other->readValue(QStringLiteral("k"), QStringLiteral("v"), out), Ok);
    EXPECT_EQ(out, Value::dword(1));
    ASSERT_EQ(other->readValue(QStringLiteral("k"), QStringLiteral("w"), out), Ok);
    EXPECT_EQ(out, Value::dword(2));
}

TEST_F(HiveFile, TheUserHiveIsTheFileThatQuilloHiveNames) {
    const QByteArray saved = qgetenv("QUILLO_HIVE");
    qputenv("QUILLO_HIVE", path.toUtf8());
    EXPECT_EQ(userHivePath(), path);
    ASSERT_EQ(openUserHive()->writeValue(QStringLiteral("k"), QStringLiteral("v"), Value::dword(9)), Ok);
    Value out;
    EXPECT_EQ(hive->readValue(QStringLiteral("k"), QStringLiteral("v"), out), Ok);
    qunsetenv("QUILLO_HIVE");
    EXPECT_TRUE(userHivePath().endsWith(QStringLiteral("/quillo/hive.sqlite3")));
    // A null array means that the variable was not set, in which case leaving it unset restores
    // the old state; an empty but set variable is put back.
    if (!saved.isNull())
        qputenv("QUILLO_HIVE", saved);
}

} // namespace
