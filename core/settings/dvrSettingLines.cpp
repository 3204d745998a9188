/*
 * Routes a parsed setting line by its first argument, the scope word. "global" lines are applied
 * here to the global settings set, other scopes go to a handler registered for them, and "get"
 * reuses that routing before reading the addressed set back as setting lines. Three name-keyed
 * registries, guarded by one mutex, hold the scope handlers, the reactions to global int lines and
 * the lookups that find an object's settings set in a scope. Names are lowercased both when stored
 * and when looked up, so registration and routing ignore case.
 */
#include "core/settings/dvrSettingLines.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/console/dvrCommand.h"
#include "core/settings/dvrGlobalSettings.h"
#include "core/settings/dvrSettingSet.h"
#include "core/text/dvrText.h"

namespace {

// One lock serves all three registries; it is held only while a map is read or written, never
// while a registered function runs.
std::mutex registryLock;
std::map<std::string, std::shared_ptr<const dvrSettingLines::ScopeHandler>> scopeHandlers;
std::map<std::string, std::shared_ptr<const dvrSettingLines::GlobalReaction>> globalReactions;
std::map<std::string, std::shared_ptr<const dvrSettingLines::SettingsLookup>> scopeSettings;

template <typename Function>
std::shared_ptr<const Function> lookUp(const std::map<std::string, std::shared_ptr<const Function>>& registry,
                                       std::string_view name) {
    std::lock_guard<std::mutex> guard(registryLock);
    auto found = registry.find(dvrText::lowerCase(name));
    // Returning a shared_ptr copy lets the caller run the function after the lock is released and
    // keeps it alive if it is unregistered meanwhile, so a handler may itself register or
    // unregister without deadlocking.
    return found == registry.end() ? nullptr : found->second;
}

template <typename Function>
void store(std::map<std::string, std::shared_ptr<const Function>>& registry, std::string_view name,
           Function function) {
    std::lock_guard<std::mutex> guard(registryLock);
    if (function)
        registry[dvrText::lowerCase(name)] = std::make_shared<const Function>(std::move(function));
    else
        registry.erase(dvrText::lowerCase(name));
}

} // namespace

int dvrSettingLines::route(const dvrCommand& command) {
    const std::string& scope = command.argument(0);
    // Global is tested before the registry, so a handler registered under "global" is never
    // reached; with no global set the line fails with 0.
    if (dvrText::equalsIgnoringCase(scope, "global")) {
        dvrSettingSet* settings = dvrGlobalSettings::instance();
        return settings ? applyGlobal(*settings, command) : 0;
    }
    if (auto handler = lookUp(scopeHandlers, scope))
        return (*handler)(command);
    // These scopes fail only while no handler is registered for them.
    if (dvrText::equalsIgnoringCase(scope, "board") || dvrText::equalsIgnoringCase(scope, "camera") ||
        dvrText::equalsIgnoringCase(scope, "user"))
        return 0;
    // "vcamera" and unknown scopes (and "locale" without languages) are accepted and ignored.
    return 1;
}

// Arguments are scope, object name, key, type word and value; the object name is not read here.
// Every line returns 1, including an unknown type word or a key the set lacks.
int dvrSettingLines::applyGlobal(dvrSettingSet& settings, const dvrCommand& command) {
    const std::string& key = command.argument(2);
    const std::string& type = command.argument(3);
    const std::string& value = command.argument(4);
    if (dvrText::equalsIgnoringCase(type, "int")) {
        int number = dvrText::toInt(value);
        settings.setInt(key, number);
        // Rewrites the text as the decimal number, so for a choice entry the text shows e.g. "1"
        // rather than the choice text setInt stored.
        settings.setText(key, std::to_string(number));
        // The reaction is found by key alone and runs after both stores, so it runs even when the
        // set has no such key.
        if (auto reaction = lookUp(globalReactions, key))
            (*reaction)(number);
    } else if (dvrText::equalsIgnoringCase(type, "string")) {
        settings.setText(key, value);
    } else if (dvrText::equalsIgnoringCase(type, "float")) {
        float number = static_cast<float>(dvrText::toReal(value));
        settings.setReal(key, number);
        // setText re-reads the real value from this four-decimal text, so the stored real matches
        // the shown text.
        settings.setText(key, dvrText::fixed(number, 4));
    }
    return 1;
}

int dvrSettingLines::get(const dvrCommand& command, std::string& lines) {
    lines.clear();
    int result = route(command);
    if (!result)
        return 0;
    const std::string& scope = command.argument(0);
    dvrSettingSet* settings = nullptr;
    if (dvrText::equalsIgnoringCase(scope, "global")) {
        settings = dvrGlobalSettings::instance();
    } else if (auto lookup = lookUp(scopeSettings, scope)) {
        // The lookup is given argument 1, the object name, and may return null.
        settings = (*lookup)(command.argument(1));
    }
    // Scopes without sets of their own ("vcamera", unknown words) have nothing to show.
    if (!settings)
        return result;
    lines = settings->settingLines(command.argument(2));
    // Empty text means settingLines found no such key or the key was empty, which fails the get.
    return lines.empty() ? 0 : 1;
}

void dvrSettingLines::setScopeHandler(std::string_view scope, ScopeHandler handler) {
    store(scopeHandlers, scope, std::move(handler));
}

void dvrSettingLines::setGlobalReaction(std::string_view key, GlobalReaction reaction) {
    store(globalReactions, key, std::move(reaction));
}

void dvrSettingLines::setScopeSettings(std::string_view scope, SettingsLookup lookup) {
    store(scopeSettings, scope, std::move(lookup));
}
