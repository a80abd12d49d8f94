// Calls by name across the ABI, on objects of a separately built library created by class name.

#include "Regsvr.h"
#include "quillo/component.h"
#include "quillo/testing/UserHiveScope.h"

#include <gtest/gtest.h>

namespace qc = quillo::component;
using quillo::testing::runRegsvr;

namespace {

// Checks calls by member name on objects that live in another library: values that go there and
// back, arguments changed by reference, failures, collections and the recognition of a module's
// own objects. Before a test body runs, the fixture library is registered in a temporary hive and
// an Echo object is created from it by class name, so the tests also depend on registration and
// loading. The tests then compare what comes back through the C++ wrapper with what was sent.
class ComponentCall : public ::testing::Test {
protected:
    void SetUp() override {
        // Registration comes first because createObject finds the library through the hive. A
        // failed ASSERT here keeps the test body from running with an empty `echo`.
        const auto run = runRegsvr({QStringLiteral(QUILLO_FIXTURE_LIBRARY)});
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        echo = qc::createObject("ComponentFixture.Echo");
    }

    // Declared before `echo`, so the temporary hive is set up first and outlives the object.
    quillo::testing::UserHiveScope hive;
    qc::Object echo;
};

TEST_F(ComponentCall, EveryArgumentKindArrivesAndReturnsUnchanged) {
    // The text case is 8 bytes long: 7 for "Grüße" in UTF-8 and the NUL after it, without the "!".
    // It checks that a text is passed by its length and not up to the first NUL.
    const struct {
        qc::Value value;
        const char* kindName;
    } cases[] = {
        {qc::Value(), "empty"},
        {int16_t(-7), "16-bit integer"},
        {int32_t(-123456), "32-bit integer"},
        {2.25, "double"},
        {true, "boolean"},
        {qc::Date{46372.75}, "date-time"},
        {std::string_view("Grüße\0!", 8), "text"},
        {echo, "object"},
        {std::vector<std::string>{"", "a.pdf", "b.txt"}, "array of text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kindName);
        const qc::Value back = echo.call("Echo", c.value);
        // Has to hold before the switch, which picks the comparison by the returned kind alone.
        ASSERT_EQ(back.kind(), c.value.kind());
        EXPECT_EQ(echo.call("KindOf", c.value).toText(), c.kindName);
        switch (back.kind()) {
        case qc::Kind::Object:
            // The same pointer must come back, not an equal copy of the object.
            EXPECT_EQ(back.toObject().raw(), c.value.toObject().raw());
            break;
        case qc::Kind::TextArray:
            EXPECT_EQ(back.toTexts(), c.value.toTexts());
            break;
        case qc::Kind::Date:
            EXPECT_EQ(back.toDate(), c.value.toDate());
            break;
        case qc::Kind::Bool:
            EXPECT_EQ(back.toBool(), c.value.toBool());
            break;
        default:
            // Empty values, numbers and texts are compared by their text form; the kind was
            // checked above.
            EXPECT_EQ(back.toText(), c.value.toText());
        }
    }
}

TEST_F(ComponentCall, MemberNamesMatchWithoutRegardToCase) {
    for (const char* name : {"Echo", "echo", "ECHO", "eChO"})
        EXPECT_EQ(echo.call(name, "x").toText(), "x") << name;
    // Written under one spelling and read under another, so properties are covered as well as
    // methods.
    echo.put("NAME", "renamed");
    EXPECT_EQ(echo.get("name").toText(), "renamed");
}

TEST_F(ComponentCall, TextArraysPassedByReferenceComeBackReplaced) {
    std::vector<std::string> byReference{"", "a.pdf"};
    const std::vector<std::string> byValue{"", "a.pdf"};
    // The vector that is not const is passed by reference and takes the callee's result, which may
    // be longer: two items go in and three come back. The const one can only be passed by value
    // and stays as it was.
    echo.call("ShoutTexts", byReference);
    echo.call("ShoutTexts", byValue);
    EXPECT_EQ(byReference, (std::vector<std::string>{"", "A.PDF", "ADDED"}));
    EXPECT_EQ(byValue, (std::vector<std::string>{"", "a.pdf"}));
}

TEST_F(ComponentCall, ObjectsPassedByReferenceComeBackReplaced) {
    qc::Object mail = qc::createObject("ComponentFixture.Echo");
    mail.put("Name", "original");
    EXPECT_EQ(echo.call("SwapObject", mail).toText(), "swapped");
    // `mail` now refers to a different object, whose name was built from that of the one passed
    // in.
    EXPECT_EQ(mail.get("Name").toText(), "replacing original");

    // The same swap through a Value that holds an object. It starts from the name "replacing
    // original", hence the doubled word below.
    qc::Value held = mail;
    echo.call("SwapObject", held);
    EXPECT_EQ(held.toObject().get("Name").toText(), "replacing replacing original");
}

// The cases cover a number chosen by the component, which arrives unchanged, an exception without
// a number, which becomes QC_E_CALL_FAILED, errors in the use of members, and a call on an empty
// Object.
TEST_F(ComponentCall, FailuresCarryNumberAndDescriptionToTheCaller) {
    const struct {
        std::function<void()> call;
        int32_t number;
        std::string description;
    } cases[] = {
        {[&] { echo.call("Fail", 1234, "Datei fehlt: ä.pdf"); }, 1234, "Datei fehlt: ä.pdf"},
        {[&] { echo.call("Throw"); }, QC_E_CALL_FAILED, "plain failure inside Throw"},
        {[&] { echo.call("NoSuchMember"); }, QC_E_UNKNOWN_MEMBER,
         "the object has no property or method named NoSuchMember"},
        {[&] { echo.call("Echo"); }, QC_E_ARGUMENT_COUNT,
         "wrong number of arguments for Echo: 0 given, 1 expected"},
        {[&] { echo.put("Constant", 1); }, QC_E_READ_ONLY, "the property Constant cannot be written"},
        {[&] { qc::Object().call("Echo", 1); }, QC_E_NULL_OBJECT,
         "object reference not set: cannot call Echo"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            // Reached only if the call did not throw; ADD_FAILURE records the failure and lets the
            // next case run.
            ADD_FAILURE() << "no failure for " << c.description;
        } catch (const qc::ComponentError& e) {
            EXPECT_EQ(e.number, c.number);
            EXPECT_EQ(e.description, c.description);
        }
    }
}

TEST_F(ComponentCall, CollectionsHandOutTheirItems) {
    const qc::Object items = qc::createObject("ComponentFixture.Collection");
    const int32_t count = items.get("Count").toInt32();
    ASSERT_EQ(count, 3);
    for (int32_t i = 0; i < count; ++i)
        EXPECT_EQ(items.call("Item", i).toObject().get("Name").toText(), "item " + std::to_string(i));
    try {
        // Valid indexes run from 0 to 2, so `count`, which is 3, is the first one past the end.
        // Item is read here as a property with an argument, while the loop above calls it as a
        // method.
        items.get("Item", count);
        ADD_FAILURE() << "no failure past the end";
    } catch (const qc::ComponentError& e) {
        EXPECT_EQ(e.number, QC_E_BAD_INDEX);
    }
}

// An object made by the test program itself, not by the fixture library.
class Local : public qc::Implementation {};

TEST_F(ComponentCall, OnlyObjectsOfThisModuleAreTakenForItsOwn) {
    const qc::Object local = qc::make<Local>();
    // The expected address is reached by casting the raw ABI pointer down through Implementation.
    // An object of the fixture library gives NULL even when asked for the common base class, and
    // so does an empty Object.
    EXPECT_EQ(qc::implementationOf<Local>(local),
              static_cast<Local*>(static_cast<qc::Implementation*>(local.raw())));
    EXPECT_EQ(qc::implementationOf<qc::Implementation>(echo), nullptr);
    EXPECT_EQ(qc::implementationOf<Local>(qc::Object()), nullptr);
}

} // namespace
