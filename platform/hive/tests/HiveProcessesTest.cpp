/*
 * Tests one hive file shared by several processes. The first test forks writers, releases them
 * together through a pipe and counts what they stored; the second kills a writer in the middle of
 * its loop and inspects what remains. Children report through their exit status, since a failed
 * expectation in a child would not reach the parent's test result. The parent reaps its children
 * before it reads the hive.
 */
#include "TempHive.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

using namespace quillo::hive;

namespace {

using HiveProcesses = TempHive;

constexpr int kWriters = 6;
constexpr int kValuesPerWriter = 40;

// Writer and index together make each name unique: writer 2 at index 5 writes "w2-5".
QString valueName(int writer, int index) {
    return QStringLiteral("w%1-%2").arg(writer).arg(index);
}

// Each writer waits until the parent closes the start pipe, so that all of them hit the new hive at once.
[[noreturn]] void runWriter(const QString& path, int writer, int startPipe) {
    char byte;
    // Nothing is ever sent, so read blocks until the last write end is closed and then returns 0.
    while (read(startPipe, &byte, 1) > 0) {
    }
    // Each child opens its own hive after the fork, because an SQLite connection must not be
    // carried into a child process.
    const auto hive = openHive(path);
    for (int i = 0; i < kValuesPerWriter; ++i) {
        const QString name = valueName(writer, i);
        if (hive->writeValue(QStringLiteral("SOFTWARE\\Shared"), name, Value::string(name)) != Ok)
            _exit(1);
        // All writers share this key but each has its own value, overwritten with 1 up to 40, so a
        // lost last write would show as a lower number.
        if (hive->writeValue(QStringLiteral("SOFTWARE\\Counters"), QStringLiteral("writer%1").arg(writer),
                             Value::dword(quint32(i + 1))) != Ok)
            _exit(2);
    }
    _exit(0);
}

int exitCode(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

TEST_F(HiveProcesses, ConcurrentWritersFromSeveralProcessesLoseNothing) {
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A child that kept its copy of the write end would never see the pipe close and would
            // wait forever.
            close(start[1]);
            runWriter(path, w, start[0]);
        }
        writers.push_back(child);
    }
    close(start[0]);
    // This is the starting signal, given once all writers exist.
    close(start[1]);
    for (pid_t child : writers)
        EXPECT_EQ(exitCode(child), 0);

    QList<NamedValue> values;
    ASSERT_EQ(hive->listValues(QStringLiteral("SOFTWARE\\Shared"), values), Ok);
    // 6 writers with 40 values each must leave 240 values.
    EXPECT_EQ(values.size(), kWriters * kValuesPerWriter);
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kValuesPerWriter; ++i) {
            Value out;
            ASSERT_EQ(hive->readValue(QStringLiteral("SOFTWARE\\Shared"), valueName(w, i), out), Ok);
            EXPECT_EQ(out.text, valueName(w, i));
        }
        Value counter;
        // The name was written in small letters; the lookup in capitals relies on names comparing
        // without case.
        ASSERT_EQ(
            hive->readValue(QStringLiteral("SOFTWARE\\Counters"), QStringLiteral("WRITER%1").arg(w), counter),
            Ok);
        EXPECT_EQ(counter, Value::dword(kValuesPerWriter));
    }
}

// A writer killed at an arbitrary moment leaves each write whole or absent: every key it
// created holds the value written in the same step.
TEST_F(HiveProcesses, AWriterKilledMidWriteLeavesAReadableHiveWithWholeWrites) {
    constexpr int kReported = 30;
    int progress[2];
    ASSERT_EQ(pipe(progress), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(progress[0]);
        const auto writer = openHive(path);
        for (int i = 0;; ++i) {
            const QString key = QStringLiteral("crash\\k%1").arg(i);
            if (writer->writeValue(key, QStringLiteral("n"), Value::dword(quint32(i))) != Ok)
                _exit(1);
            // Reported after the write of index 30, so keys k0 to k30, 31 in all, exist by then
            // and the count below must exceed 30.
            if (i == kReported && write(progress[1], "x", 1) != 1)
                _exit(2);
        }
    }
    // With the parent's copy closed, read returns 0 if the child dies early instead of blocking.
    close(progress[1]);
    char byte = 0;
    const ssize_t got = read(progress[0], &byte, 1);
    // The kill comes before the assertion, so a failed one does not leave the endless writer
    // running.
    kill(child, SIGKILL);
    close(progress[0]);
    ASSERT_EQ(got, 1) << "the writer failed with " << exitCode(child);
    // Waits until the killed process is gone, and its file locks with it; the status itself is of
    // no interest.
    exitCode(child);

    QStringList keys;
    ASSERT_EQ(hive->listSubkeys(QStringLiteral("crash"), keys), Ok) << hive->lastError().toStdString();
    EXPECT_GT(keys.size(), kReported);
    for (const QString& key : keys) {
        Value out;
        ASSERT_EQ(hive->readValue(QStringLiteral("crash\\") + key, QStringLiteral("n"), out), Ok)
            << key.toStdString();
        // Key and value were written in one step, so k12 must hold 12; a key without its value
        // already fails the read above.
        EXPECT_EQ(QStringLiteral("k%1").arg(out.number), key);
    }
    EXPECT_EQ(hive->writeValue(QStringLiteral("crash"), QStringLiteral("after"), Value::dword(1)), Ok);
}

} // namespace
