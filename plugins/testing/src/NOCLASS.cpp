// A library that registers and creates a class, but not the plug-in class of its name.
#include "TestPlugin.h"

namespace {

struct Other : quillo::testplugins::TestPlugin {
    Other() : TestPlugin({TESTPLUGIN_NAME, TESTPLUGIN_VERSION, TESTPLUGIN_LEVEL}) {}
};

const quillo::component::ClassEntry classes[] = {
    quillo::component::classEntry<Other>(TESTPLUGIN_NAME ".clsSomethingElse"),
};

} // namespace

QUILLO_COMPONENT_LIBRARY(classes)
