/*
 * Checks saving and reading of settings: argument checks, texts that must survive unchanged,
 * defaults, name matching and error numbers. Most tests use a real hive file in a temporary
 * directory and look into it directly to confirm what was or was not written. Failures at the
 * value step come from a scripted hive instead. The last test goes through the overloads that open
 * the user's hive, which it redirects by an environment variable.
 */
#include "quillo/Registry.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>

using namespace quillo;

namespace {

const QString kDoneKey = QStringLiteral("SOFTWARE\\Ambervale\\Quillo\\Done");

// The members depend on their order: path needs dir, and hive needs path. Opening alone does not
// create the file, which lets tests use its absence as proof that nothing was written.
class Registry : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("hive.sqlite3"));
    std::unique_ptr<hive::Hive> hive = hive::openHive(path);
};

// Turns a RegistryError into a pair that can be compared. A call that does not raise gives 0 and
// an empty text, which matches none of the expected errors; other exceptions pass through.
template <typename Call> std::pair<std::int32_t, QString> raised(Call&& call) {
    try {
        call();
    } catch (const RegistryError& error) {
        return {error.number(), error.description()};
    }
    return {0, QString()};
}

// Answers every call with one result: failures a real hive shows only under rare conditions.
class FailingHive final : public hive::Hive {
public:
    // keyResult answers the section steps and valueResult the value steps. Leaving keyResult at Ok
    // lets a call get past the section and fail at the value.
    hive::Result keyResult = hive::Ok;
    hive::Result valueResult = hive::Ok;

    hive::Result readValue(const QString&, const QString&, hive::Value&) const override {
        return valueResult;
    }
    hive::Result writeValue(const QString&, const QString&, const hive::Value&) override {
        return valueResult;
    }
    hive::Result createKey(const QString&) override { return keyResult; }
    hive::Result deleteValue(const QString&, const QString&) override { return valueResult; }
    hive::Result deleteKey(const QString&) override { return keyResult; }
    hive::Result keyExists(const QString&) const override { return keyResult; }
    hive::Result listValues(const QString&, QList<hive::NamedValue>&) const override { return keyResult; }
    hive::Result listSubkeys(const QString&, QStringList&) const override { return keyResult; }
    QString lastError() const override { return QStringLiteral("scripted failure"); }
};

TEST_F(Registry, BlankArgumentsAreRefusedInOrderBeforeTheHiveIsTouched) {
    struct Case {
        QString appName, section, key;
        std::int32_t number;
        QString text;
    };
    // The first case has all three arguments empty and expects the AppName error, which fixes the
    // order of the checks. The numbers count up from 0x80040000 + 1000, which is -2147220504 as a
    // signed value.
    const QList<Case> cases = {
        {"", "", "", -2147220504, "AppName may not be empty"},
        {"   ", "Done", "k", std::int32_t(0x800403E8u), "AppName may not be empty"},
        {"Quillo", " ", "", -2147220503, "Section may not be empty"},
        {"Quillo", "Done", "  ", -2147220502, "Key may not be empty"},
    };
    for (const Case& c : cases) {
        const auto expected = std::pair(c.number, c.text);
        EXPECT_EQ(raised([&] { SaveRegSetting(*hive, c.appName, c.section, c.key, "v"); }), expected);
        EXPECT_EQ(raised([&] { GetRegSetting(*hive, c.appName, c.section, c.key, "d"); }), expected);
    }
    // Neither saving nor reading got as far as the hive, or saving would have created the file.
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(Registry, TextsComeBackUnchanged) {
    const QStringList texts = {
        QStringLiteral("12"),
        QStringLiteral("„Größe“ – 5 € ‰ Š Ÿ ™ ¤ ÿ"), // every one a Windows-1252 character
        QStringLiteral("  padded  "),
        QStringLiteral("\u4e2d\u6587 😀"),
        QString(),
    };
    // Each round overwrites the same value, so the empty text is the one left at the end.
    for (const QString& text : texts) {
        SaveRegSetting(*hive, "Quillo", "Done", "Archiv", text);
        EXPECT_EQ(GetRegSetting(*hive, "Quillo", "Done", "Archiv", "default"), text);
    }
    // Reads past GetRegSetting to show that the empty text is a stored value of the text type, not
    // a missing one.
    hive::Value stored;
    ASSERT_EQ(hive->readValue(kDoneKey, "Archiv", stored), hive::Ok);
    EXPECT_EQ(stored, hive::Value::string(QString()));
}

TEST_F(Registry, AppNameAndSectionAreStrippedOfBlanksButTheKeyIsNot) {
    SaveRegSetting(*hive, " Quillo ", " Done ", " x ", "1");

    // The blanks around the key are part of its name: " x " finds the value and "x" gets the
    // default.
    EXPECT_EQ(GetRegSetting(*hive, "Quillo", "Done", " x ", "d"), "1");
    EXPECT_EQ(GetRegSetting(*hive, "Quillo", "Done", "x", "d"), "d");
    hive::Value stored;
    EXPECT_EQ(hive->readValue(kDoneKey, " x ", stored), hive::Ok);
    EXPECT_EQ(stored.type, hive::RegSz);
}

TEST_F(Registry, MissingSectionsAndValuesGiveTheDefaultAndCreateNothing) {
    EXPECT_EQ(GetRegSetting(*hive, "Quillo", "Done", "A_B", "0"), "0");
    EXPECT_FALSE(QFile::exists(path));

    // The underscore stands for any one character in an SQL LIKE pattern, so a lookup by pattern
    // would find AXB and answer "5" for A_B.
    SaveRegSetting(*hive, "Quillo", "Done", "AXB", "5");
    EXPECT_EQ(GetRegSetting(*hive, "Quillo", "Done", "A_B", "0"), "0");
    EXPECT_EQ(GetRegSetting(*hive, "Quillo", "Grid", "Width0", "none"), "none");
    EXPECT_EQ(GetRegSetting(*hive, "Other", "Done", "AXB", "none"), "none");
    // The failed reads above must not have left empty sections behind.
    EXPECT_EQ(hive->keyExists(QStringLiteral("SOFTWARE\\Ambervale\\Quillo\\Grid")), hive::NotFound);
    EXPECT_EQ(hive->keyExists(QStringLiteral("SOFTWARE\\Ambervale\\Other")), hive::NotFound);
}

TEST_F(Registry, WritingTwiceKeepsOnlyTheSecondText) {
    SaveRegSetting(*hive, "Quillo", "Done", "Eingänge", "first");
    // The same name in capitals must hit the first value. The umlaut matters, because folding only
    // ASCII letters would keep the two names apart.
    SaveRegSetting(*hive, "Quillo", "Done", "EINGÄNGE", "second");

    EXPECT_EQ(GetRegSetting(*hive, "Quillo", "Done", "eingänge", "d"), "second");
    QList<hive::NamedValue> values;
    ASSERT_EQ(hive->listValues(kDoneKey, values), hive::Ok);
    // Counting the values shows that the second write replaced the first instead of standing
    // beside it.
    EXPECT_EQ(values.size(), 1);
}

TEST_F(Registry, ValuesThatAreNoTextRaiseTheirType) {
    // A DWORD has type 4 and an expandable string type 2, which gives 0x800407D4 and 0x800407D2.
    // The expandable one is refused although it holds characters too.
    ASSERT_EQ(hive->writeValue(kDoneKey, "dword", hive::Value::dword(5)), hive::Ok);
    ASSERT_EQ(hive->writeValue(kDoneKey, "expand", hive::Value::string("%x%", hive::RegExpandSz)), hive::Ok);

    EXPECT_EQ(raised([&] { GetRegSetting(*hive, "Quillo", "Done", "dword", "d"); }),
              std::pair(std::int32_t(0x800407D4u), QStringLiteral("Registry data not a string")));
    EXPECT_EQ(raised([&] { GetRegSetting(*hive, "Quillo", "Done", "expand", "d"); }),
              std::pair(std::int32_t(0x800407D2u), QStringLiteral("Registry data not a string")));
}

TEST_F(Registry, HiveFailuresRaiseTheBasePlusTheResultCode) {
    QFile garbage(path);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // These bytes are no database, so reading fails when it looks for the section and saving when
    // it creates it; the two texts differ while the number is the same.
    garbage.write(QByteArray(2048, 'g'));
    garbage.close();
    const std::int32_t damaged = std::int32_t(0x800407D0u) + std::int32_t(hive::Damaged);
    EXPECT_EQ(raised([&] { GetRegSetting(*hive, "Quillo", "Done", "k", "d"); }),
              std::pair(damaged, QStringLiteral("Could not open registry section")));
    EXPECT_EQ(raised([&] { SaveRegSetting(*hive, "Quillo", "Done", "k", "v"); }),
              std::pair(damaged, QStringLiteral("Could not open/create registry section")));

    FailingHive failing;
    failing.valueResult = hive::AccessDenied;
    // AccessDenied has the code 5, hence 0x800407D0 + 5.
    EXPECT_EQ(raised([&] { SaveRegSetting(failing, "Quillo", "Done", "k", "v"); }),
              std::pair(std::int32_t(0x800407D5u), QStringLiteral("Could not set key value")));
    // A value that cannot be read is no missing value: the default would restart a counter.
    failing.valueResult = hive::IoFailed;
    EXPECT_EQ(raised([&] { GetRegSetting(failing, "Quillo", "Done", "k", "d"); }),
              std::pair(std::int32_t(0x800407D0u) + std::int32_t(hive::IoFailed),
                        QStringLiteral("Could not read key value")));
}

TEST_F(Registry, TheUserHiveIsTheOneQuilloHiveNames) {
    // A null array means the variable was not set, as opposed to set but empty; the end of the
    // test relies on the difference.
    const QByteArray saved = qgetenv("QUILLO_HIVE");
    qputenv("QUILLO_HIVE", path.toUtf8());
    SaveRegSetting("Quillo", "Done", "Archiv", "7");
    // Saving and reading each open the hive anew, so the text must have reached the file in
    // between.
    EXPECT_EQ(GetRegSetting("Quillo", "Done", "Archiv", "0"), "7");
    // The fixture's hive was opened before the write and must see it all the same.
    EXPECT_EQ(GetRegSetting(*hive, "Quillo", "Done", "Archiv", "0"), "7");
    // Puts the environment back for later tests in the same process. The checks above are EXPECT,
    // not ASSERT, so a failed comparison still gets here.
    if (saved.isNull())
        qunsetenv("QUILLO_HIVE");
    else
        qputenv("QUILLO_HIVE", saved);
}

} // namespace
