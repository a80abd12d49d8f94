#pragma once

// A scanner whose store is an account on the test Dovecot, reached directly or through a relay
// that cuts the connection at an exact command.

#include "ScannerFixture.h"

#include "ConnectionCutter.h"
#include "DovecotServer.h"

#include <filesystem>
#include <memory>

namespace quillo::scanner::testing {

using quillo::mailstore::testing::ConnectionCutter;
using quillo::mailstore::testing::DovecotServer;

// A scanner whose store keeps its archives as the mailboxes of a fresh account on the test
// binary's Dovecot; the account is named after the test.
class ImapPassTest : public ScannerTest {
protected:
    void makeStore() override {
        passwordFile_ = dir_.filePath(QStringLiteral("imap-password"));
        DovecotServer::WritePasswordFile(passwordFile_.toStdString(), DovecotServer::Password);
        storeTool({QStringLiteral("init"), QStringLiteral("--imap"), serverUrl(), QStringLiteral("--user"),
                   user_, QStringLiteral("--password-file"), passwordFile_});
    }
    virtual QString serverUrl() const { return QString::fromStdString(server_.url()); }
    std::filesystem::path serverMaildir(const std::string& folder) const {
        return server_.mailFolder(user_.toStdString()) / folder;
    }
    // The shared mail fixtures and a mail with CR LF text attachments.
    void deliverFixtures(const QString& archive);
    void filedropRow(const QString& archive, const QString& target) {
        installPlugin(QString::fromUtf8(FILEDROP_LIBRARY));
        writeControl({{archive, target, QStringLiteral("FILEDROP"), QStringLiteral("1")}});
    }

    DovecotServer& server_ = DovecotServer::Shared();
    QString user_ = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
    QString passwordFile_;
};

// The same account reached through a relay that can drop the connection at an exact command.
class ImapDropTest : public ImapPassTest {
protected:
    QString serverUrl() const override { return QString::fromStdString(cutter_->url()); }
    void TearDown() override {
        server_.start(); // whatever happened, the next test finds the server running
        ImapPassTest::TearDown();
    }
    std::unique_ptr<ConnectionCutter> cutter_ = std::make_unique<ConnectionCutter>(server_.port());
};

} // namespace quillo::scanner::testing
