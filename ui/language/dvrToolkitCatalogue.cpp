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
    // utf8_string() would fill a conversion cache inside the shared text, which other threads
    // read at the same time; utf8_str() converts into a buffer of its own.
    const wxScopedCharBuffer utf8 = found->utf8_str();
    translation.assign(utf8.data(), utf8.length());
    return true;
}
