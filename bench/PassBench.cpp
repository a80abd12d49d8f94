// One ProcessArchive over a prepared archive with the plug-in of a code folder, timed, with the
// attachment bytes it exported and the process's peak memory.
//
// usage: quillo_bench_pass ARCHIVE TARGET_DIR CODE_FOLDER METHOD

#include "quillo/PluginLoader.h"
#include "quillo/scanner/HandOverRecord.h"
#include "quillo/scanner/ProcessArchive.h"
#include "quillo/stop_request.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>

#include <chrono>
#include <filesystem>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

using namespace quillo;

namespace {

// Nobody answers during a benchmark: every box is printed and taken as its first button.
class PrintingUi final : public Ui {
public:
    Answer ask(const QString& text, const QString& title, Icon, Buttons buttons) override {
        std::fprintf(stderr, "[%s] %s\n", qUtf8Printable(title), qUtf8Printable(text));
        return buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel ? Answer::Yes : Answer::Ok;
    }

protected:
    void endProgram() override { std::exit(1); }
};

qint64 BytesIn(const QString& folder) {
    qint64 total = 0;
    for (QDirIterator it(folder, QDir::Files); it.hasNext();)
        total += QFileInfo(it.next()).size();
    return total;
}

} // namespace

int main(int argc, char** argv) {
    // SIGTERM asks the pass to stop, as it does in the scanner (bench/hostile.sh stop).
    std::signal(SIGTERM, [](int) { qc_request_stop(); });
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: quillo_bench_pass ARCHIVE TARGET_DIR CODE_FOLDER METHOD\n");
        return 2;
    }
    const QString& archive = args[1];
    const QString& targetDir = args[2];
    PrintingUi ui;
    const scanner::SystemClock clock;
    plugins::PluginTable table;
    plugins::PluginLoader loader(table, ui, plugins::HostProgram::scanner());
    loader.LoadPlugins(args[3]);
    const int32_t entry = table.find(args[4]);
    if (entry == 0) {
        std::fprintf(stderr, "quillo_bench_pass: no plug-in %s in %s\n", qUtf8Printable(args[4]),
                     qUtf8Printable(args[3]));
        return 1;
    }

    // As the scanner runs it: every hand-over recorded beside the control file, marked counted after.
    scanner::HandOverRecord record(std::filesystem::path(args[3].toStdString()) /
                                   scanner::HandOverRecord::FileName);
    const auto start = std::chrono::steady_clock::now();
    const scanner::ArchiveOutcome outcome =
        scanner::ProcessArchive({archive, targetDir, table[entry], nullptr, &record}, ui, clock);
    record.counted(archive, outcome.counted);
    const qint32 found = outcome.count;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double megabytes = double(BytesIn(targetDir)) / 1e6;
    std::printf("entries=%d seconds=%.3f mails_per_s=%.1f attachment_MB_per_s=%.1f peak_rss_MB=%.1f\n", found,
                seconds, found / seconds, megabytes / seconds, usage.ru_maxrss / 1024.0);
    if (!outcome.failure.isEmpty())
        std::fprintf(stderr, "quillo_bench_pass: %s\n", qUtf8Printable(outcome.failure));
    return found < 0 || !outcome.failure.isEmpty() ? 1 : 0;
}
