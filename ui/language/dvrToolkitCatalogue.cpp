#include "ui/language/dvrToolkitCatalogue.h"

#include <wx/translation.h>

dvrToolkitCatalogue::dvrToolkitCatalogue(std::unique_ptr<wxTranslations> translations)
    : translations_(std::move(translations)) {}

dvrToolkitCatalogue::~dvrToolkitCatalogue() = default;

bool dvrToolkitCatalogue::lookUp(std::string_view original, std::string& translation) const {
    if (!translations_)
        return false;
    const wxString* found =
        translations_->GetTranslatedString(wxString::FromUTF8(original.data(), original.size()), "mirdal");
    if (!found)
        return false;
    translation = found->utf8_string();
    return true;
}
