// Window tests on a real X display: a private Xvfb, Qt's xcb platform, a hive of their own.
// The display is made only when tests run, not when they are merely listed.

#include "PrivateDisplay.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using quillo::scanner::gui::testing::PrivateDisplay;

namespace {

class DesktopEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        display_ = std::make_unique<PrivateDisplay>();
        qputenv("DISPLAY", display_->name().toLatin1());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("QUILLO_HIVE", home_.filePath(QStringLiteral("hive.sqlite3")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", home_.path().toUtf8());
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override {
        app_.reset();
        display_.reset();
    }

private:
    int argc_ = 1;
    char name_[32] = "scanner_gui_desktop_tests";
    char* argv_[2] = {name_, nullptr};
    QTemporaryDir home_;
    std::unique_ptr<PrivateDisplay> display_;
    std::unique_ptr<QApplication> app_;
};

} // namespace

// Under LeakSanitizer: the xcb platform's D-Bus library keeps a buffer for the life of the
// process; that is not ours to free.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

int main(int argc, char* argv[]) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new DesktopEnvironment);
    return RUN_ALL_TESTS();
}
