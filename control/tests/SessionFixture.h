#pragma once

#include "quillo/control/ControlSession.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillo::control::testing {

// A session for the archive "Eingang" whose code folder and target directory are a temporary
// folder, under German regional settings.
class SessionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        ASSERT_TRUE(dir.isValid());
        target = QDir(dir.path()).filePath("Ziel");
        ASSERT_TRUE(QDir().mkpath(target));
        session.codeFolder = dir.path();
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
