/*
 * Registers RootObject as the one class this component library offers.
 */
#include "RootObject.h"

namespace {

const quillo::component::ClassEntry classes[] = {
    quillo::component::classEntry<quillo::mailstore::RootObject>("DVOBJAPILib.DvISEApi"),
};

} // namespace

QUILLO_COMPONENT_LIBRARY(classes)
