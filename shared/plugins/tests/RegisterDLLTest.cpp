#include "CodeFolder.h"
#include "quillo/PluginLoader.h"

#include <gtest/gtest.h>

using namespace quillo::plugins;
using quillo::testing::CodeFolder;

namespace {

// Only for the registration that never ends: it merely has to be seen to overrun the wait.
constexpr std::chrono::milliseconds kShortWait{50};

bool creatable(const char* className) {
    try {
        return bool(quillo::component::createObject(className));
    } catch (const quillo::component::ComponentError&) {
        return false;
    }
}

TEST(RegisterDLL, ResultsForRegisteredFailedAndMissingLibraries) {
    CodeFolder code;
    QFile notALibrary(code.file("TEXT.dll"));
    ASSERT_TRUE(notALibrary.open(QIODevice::WriteOnly));
    notALibrary.write("no ELF here");
    notALibrary.close();
    const struct {
        QString path;
        int result;
    } cases[] = {
        {code.add("PROBEMOD"), Registered},
        {code.file("MISSING.dll"), NoSuchFile},
        {code.path(), NoSuchFile}, // a folder is no file
        {code.file("TEXT.dll"), RegistrationFailed},
        {QStringLiteral(QUILLO_RUNTIME_LIBRARY), RegistrationFailed}, // no registration entry point
    };
    for (const auto& c : cases)
        EXPECT_EQ(RegisterDLL(c.path), c.result) << c.path.toStdString();
    EXPECT_TRUE(creatable("PROBEMOD.clsQuilloPlugin"));
}

TEST(RegisterDLL, AHangingRegistrationIsAbandonedWithItsLibraryStillLoaded) {
    CodeFolder code;
    const QString hanging = code.add("HANGREG");
    EXPECT_EQ(RegisterDLL(hanging, kShortWait), RegistrationFailed);
    EXPECT_TRUE(quillo::testing::isLoaded(hanging));
    EXPECT_FALSE(creatable("HANGREG.clsQuilloPlugin"));
    // The registration stays blocked until the process ends, so it never writes to a later hive.
}

} // namespace
