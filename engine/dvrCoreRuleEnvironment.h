#pragma once

#include "rules/dvrRuleEnvironment.h"

// The rules' view of the recorder: boards and cameras are those of the core engine, found as the
// core finds them (an exact name first, then a name that contains the text).
class dvrCoreRuleEnvironment : public dvrRuleEnvironment {
public:
    dvrBoard* findBoard(std::string_view name) const override;
    dvrCamera* findCamera(std::string_view name) const override;
};
