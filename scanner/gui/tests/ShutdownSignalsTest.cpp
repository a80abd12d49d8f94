/*
 * Raises SIGTERM and SIGINT in the test process itself and checks that each reaches the
 * requested() signal once, and only through the event loop.
 */
#include "ShutdownSignals.h"

#include <QCoreApplication>

#include <csignal>

#include <gtest/gtest.h>

using namespace quillo::scanner::gui;

namespace {

TEST(ShutdownSignals, TermAndIntArriveAsOneRequestThroughTheEventLoop) {
    QString problem;
    // Must come before the raise: without a handler either signal would end the test program.
    ASSERT_TRUE(ShutdownSignals::install(&problem)) << problem.toStdString();
    ShutdownSignals signalsOfTest;
    int requests = 0;
    QObject::connect(&signalsOfTest, &ShutdownSignals::requested, [&] { ++requests; });

    for (int signalNumber : {SIGTERM, SIGINT}) {
        requests = 0;
        ASSERT_EQ(std::raise(signalNumber), 0);
        EXPECT_EQ(requests, 0); // nothing happens inside the handler
        QCoreApplication::processEvents();
        EXPECT_EQ(requests, 1) << "signal " << signalNumber;
    }
}

} // namespace
