/*
 * Calls a one-method object in process, giving the method name in another letter case than the one
 * it was registered with.
 */
#include "quillo/component.h"

#include <gtest/gtest.h>

namespace qc = quillo::component;

namespace {

class Echo : public qc::Implementation {
public:
    Echo() {
        method("Echo", [](qc::Args& a) { return a.value(0); });
    }
};

TEST(ComponentHeader, CompilesAndCallsAnObjectInProcess) {
    qc::Object echo = qc::make<Echo>();
    EXPECT_EQ(echo.call("echo", "hello").toText(), "hello");
}

} // namespace
