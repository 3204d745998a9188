#pragma once

#include <functional>
#include <string>
#include <string_view>

class dvrRule;
class dvrRuleNode;

// The texts the rule editor shows: a rule as one sentence, and the caption of each node row.
// Both are built from translated words.
class dvrRuleDescription {
public:
    // Whether a camera of that name exists; descriptions warn about a camera that does not.
    using CameraExists = std::function<bool(std::string_view name)>;

    static std::string describe(const dvrRule& rule, const CameraExists& cameraExists);
    static std::string caption(const dvrRuleNode& node, const CameraExists& cameraExists);

private:
    static std::string phrase(const dvrRuleNode& node, const CameraExists& cameraExists);
};
