/*
 * Holds the one installed user interface in an atomic pointer, and instance() returns null until
 * install is called.
 */
#include "core/dialog/dvrUserInterface.h"

#include <atomic>

namespace {
std::atomic<dvrUserInterface*> installed{nullptr};
}

dvrUserInterface* dvrUserInterface::instance() {
    return installed.load();
}

void dvrUserInterface::install(dvrUserInterface* userInterface) {
    installed.store(userInterface);
}
