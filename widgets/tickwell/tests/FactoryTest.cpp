/*
 * Checks that the factory creates a tick box for its class name in any case, and refuses other
 * names with an error that quotes them.
 */
#include "QtPrinters.h"

#include "quillo/tickwell/Factory.h"
#include "quillo/tickwell/TickBox.h"

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(TickwellFactory, CreatesTheTickBoxByItsClassNameForTheGivenParent) {
    for (const char* name : {"Tickwell.TickBox", "tickwell.tickbox", "TICKWELL.TICKBOX"}) {
        QWidget form;
        QString error;
        // The form owns the control and deletes it at the end of each round; the QPointer does not
        // delete it.
        QPointer<QWidget> created = tickwell::createControl(name, &form, &error);
        ASSERT_TRUE(qobject_cast<tickwell::TickBox*>(created)) << name;
        EXPECT_EQ(created->parent(), &form);
        EXPECT_EQ(error, QString());
    }
}

TEST(TickwellFactory, AnUnknownClassNameGivesNoControlAndAnErrorNamingIt) {
    // The near misses show that the whole name must match: a missing prefix, a trailing space and
    // an empty name are all refused.
    for (const char* name : {"Tickwell.CheckBox", "TickBox", "Tickwell.TickBox ", ""}) {
        QString error;
        EXPECT_EQ(tickwell::createControl(name, nullptr, &error), nullptr) << name;
        EXPECT_TRUE(error.contains(QStringLiteral("\"%1\"").arg(name))) << error.toStdString();
    }
    EXPECT_EQ(tickwell::createControl("Tickwell.CheckBox"), nullptr) << "the error text is optional";
}

} // namespace
