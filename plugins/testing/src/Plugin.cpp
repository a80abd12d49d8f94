// One test plug-in library; CMake builds this file once per plug-in with its name, version and
// interface level (see CMakeLists.txt).
#include "TestPlugin.h"

namespace {

struct Plugin : quillo::testplugins::TestPlugin {
    Plugin()
        : TestPlugin(
              {TESTPLUGIN_NAME, TESTPLUGIN_VERSION, TESTPLUGIN_LEVEL, TESTPLUGIN_LEVEL_UNREADABLE != 0}) {}
};

const quillo::component::ClassEntry classes[] = {
    quillo::component::classEntry<Plugin>(TESTPLUGIN_NAME ".clsQuilloPlugin"),
};

} // namespace

QUILLO_COMPONENT_LIBRARY(classes)
