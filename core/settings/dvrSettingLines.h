#pragma once

#include <functional>
#include <string>
#include <string_view>

class dvrCommand;
class dvrSettingSet;

// Routes "set" and "get" lines by their scope word. The global scope is handled here; boards,
// cameras and users are reached through handlers their containers register.
class dvrSettingLines {
public:
    using ScopeHandler = std::function<int(const dvrCommand&)>;
    // Reaction to an "int" line of one global key, after the value is stored.
    using GlobalReaction = std::function<void(int value)>;
    // The settings set of the object of that name in a scope, or null.
    using SettingsLookup = std::function<dvrSettingSet*(std::string_view name)>;

    static int route(const dvrCommand& command);
    static int applyGlobal(dvrSettingSet& settings, const dvrCommand& command);
    // "get": routed like "set" (so a line with a type and value still sets), then the setting's
    // current value as the setting lines that would set it again. Fails when the object or the
    // key is unknown; scopes without settings sets ("vcamera") succeed and show nothing.
    static int get(const dvrCommand& command, std::string& lines);

    // An empty handler removes the registration.
    static void setScopeHandler(std::string_view scope, ScopeHandler handler);
    static void setGlobalReaction(std::string_view key, GlobalReaction reaction);
    static void setScopeSettings(std::string_view scope, SettingsLookup lookup);
};
