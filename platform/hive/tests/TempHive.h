#pragma once

#include "quillo/Hive.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// A throw-away hive file in its own temporary folder, not yet created.
class TempHive : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("hive.sqlite3"));
    std::unique_ptr<quillo::hive::Hive> hive = quillo::hive::openHive(path);
};
