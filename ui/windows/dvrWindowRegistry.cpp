/*
 * Keeps name-keyed tables of window factories and window operations in one function-local static,
 * so the window commands can look up by name what other folders registered. Names are lowercased
 * on add and on lookup, so matching ignores case, and adding a name again replaces the earlier
 * entry.
 */
#include "ui/windows/dvrWindowRegistry.h"

#include <map>

#include "core/text/dvrText.h"

namespace {

struct Registry {
    std::map<std::string, dvrWindowRegistry::Factory> kinds;
    std::map<std::string, dvrWindowRegistry::Operation> operations;
};

// Filled and read on the GUI thread only.
Registry& registry() {
    static Registry instance;
    return instance;
}

std::string key(std::string_view name) { return dvrText::lowerCase(name); }

} // namespace

void dvrWindowRegistry::addKind(std::string_view kind, Factory factory) { registry().kinds[key(kind)] = std::move(factory); }

dvrWindowRegistry::Factory dvrWindowRegistry::factory(std::string_view kind) {
    auto found = registry().kinds.find(key(kind));
    // An unknown kind yields an empty Factory, which callers must test before calling it.
    return found == registry().kinds.end() ? Factory() : found->second;
}

void dvrWindowRegistry::addOperation(std::string_view name, Operation operation) {
    registry().operations[key(name)] = std::move(operation);
}

dvrWindowRegistry::Operation dvrWindowRegistry::operation(std::string_view name) {
    auto found = registry().operations.find(key(name));
    return found == registry().operations.end() ? Operation() : found->second;
}

void dvrWindowRegistry::clear() {
    registry().kinds.clear();
    registry().operations.clear();
}
