#include "quillo/control/VersionLine.h"

#include <gtest/gtest.h>

using namespace quillo::control;

TEST(VersionLine, KeepsTheCopyrightAsWrittenAndEndsWithProductVersionAndRevision) {
    const VersionRecord record{u"QuilloControl"_qs, u"Einstellungen für Quillo"_qs, u"© A & B"_qs, 1, 3, 55};
    EXPECT_EQ(VersionLine(record), u"© A & B QuilloControl (1.3)-55"_qs);
}

TEST(VersionLine, ThisProgramIsQuilloControlOneThreeRevisionFiftyFive) {
    EXPECT_TRUE(VersionLine(ControlVersion()).endsWith(u" QuilloControl (1.3)-55"_qs));
    EXPECT_EQ(ControlVersion().description, u"Einstellungen für Quillo"_qs);
}
