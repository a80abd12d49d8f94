// Widget tests need a QApplication, and a hive of their own instead of the user's.

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
    // Test discovery runs the binary at build time, outside CTest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef QUILLO_TEST_LC_ALL
    // Before the application first reads the system locale.
    qputenv("LC_ALL", QUILLO_TEST_LC_ALL);
#endif
    QTemporaryDir home;
    qputenv("QUILLO_HIVE", home.filePath(QStringLiteral("hive.sqlite3")).toUtf8());
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
