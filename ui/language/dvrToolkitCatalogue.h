#pragma once

#include <memory>

#include "core/language/dvrMessageCatalogue.h"

class wxTranslations;

// The recorder's texts of one language from the toolkit's catalogues ("mirdal.mo"). Built once
// and never changed afterwards, so log writers on any thread may look texts up while the
// language is being replaced by a new catalogue.
class dvrToolkitCatalogue : public dvrMessageCatalogue {
public:
    explicit dvrToolkitCatalogue(std::unique_ptr<wxTranslations> translations);
    ~dvrToolkitCatalogue() override;

    bool lookUp(std::string_view original, std::string& translation) const override;

private:
    std::unique_ptr<wxTranslations> translations_;
};
