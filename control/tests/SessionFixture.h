#pragma once

#include "quillo/control/ControlSession.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillo::control::testing {

// A session for the archive "Eingang" whose code folder and target directory lie side by side in a
// temporary folder, under German regional settings.
class SessionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        ASSERT_TRUE(dir.isValid());
        target = QDir(dir.path()).filePath("Ziel");
        ASSERT_TRUE(QDir().mkpath(target));
        session.codeFolder = QDir(dir.path()).filePath("Code");
        ASSERT_TRUE(QDir().mkpath(session.codeFolder));
        session.controlFilePath = QDir(dir.path()).filePath("Quillo.CSV");
        session.settingsFilePath = QDir(dir.path()).filePath("Quillo.INI");
        session.showName = "Eingang";
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    QTemporaryDir dir;
    QString target;
    ControlSession session;
};

} // namespace quillo::control::testing
