/*
 * Installs a fixed map of translations as the global message catalogue while the object lives, and
 * sets the catalogue to null on destruction.
 */
#include "tests/support/core/dvrTestCatalogue.h"

#include <memory>

#include "core/language/dvrTranslation.h"

dvrTestCatalogue::dvrTestCatalogue(std::map<std::string, std::string> translations)
    : translations_(translations.begin(), translations.end()) {
    // The catalogue is owned by the test; the shared pointer only borrows it.
    dvrTranslation::setCatalogue(
        std::shared_ptr<const dvrMessageCatalogue>(this, [](const dvrMessageCatalogue*) {}));
}

dvrTestCatalogue::~dvrTestCatalogue() {
    // Sets null rather than whatever catalogue was installed before.
    dvrTranslation::setCatalogue(nullptr);
}

bool dvrTestCatalogue::lookUp(std::string_view original, std::string& translation) const {
    auto found = translations_.find(original);
    // Unknown originals return false and leave translation untouched.
    if (found == translations_.end())
        return false;
    translation = found->second;
    return true;
}
