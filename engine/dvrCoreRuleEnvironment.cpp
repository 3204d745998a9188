/*
 * Answers the rules' board and camera lookups through the current core, giving null while no core
 * exists.
 */
#include "engine/dvrCoreRuleEnvironment.h"

#include "engine/dvrCore.h"

dvrBoard* dvrCoreRuleEnvironment::findBoard(std::string_view name) const {
    dvrCore* core = dvrCore::instance();
    return core ? core->findBoard(name) : nullptr;
}

dvrCamera* dvrCoreRuleEnvironment::findCamera(std::string_view name) const {
    dvrCore* core = dvrCore::instance();
    return core ? core->findCamera(name) : nullptr;
}
