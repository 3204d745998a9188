/*
 * Translates text through one process-wide message catalogue that can be replaced at any time. The
 * mutex guards only the shared pointer, so each lookup runs on its own reference, and a catalogue
 * replaced meanwhile stays alive until that lookup ends.
 */
#include "core/language/dvrTranslation.h"

#include <mutex>

#include "core/language/dvrMessageCatalogue.h"

namespace {
std::mutex catalogueLock;
std::shared_ptr<const dvrMessageCatalogue> currentCatalogue;

std::shared_ptr<const dvrMessageCatalogue> catalogue() {
    std::lock_guard<std::mutex> guard(catalogueLock);
    return currentCatalogue;
}
} // namespace

std::string dvrTranslation::translate(const char* text) {
    if (!text)
        return std::string();
    std::string translation;
    // With no catalogue, or no entry for the text, the text comes back unchanged; a null text
    // gives an empty string.
    if (auto current = catalogue(); current && current->lookUp(text, translation))
        return translation;
    return std::string(text);
}

void dvrTranslation::setCatalogue(std::shared_ptr<const dvrMessageCatalogue> catalogue) {
    std::lock_guard<std::mutex> guard(catalogueLock);
    currentCatalogue = std::move(catalogue);
}
