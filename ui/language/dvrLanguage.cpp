/*
 * Selects the language of the recorder's texts and of the toolkit's own texts. Each selection
 * builds fresh translations objects. One is wrapped in a dvrToolkitCatalogue and handed to
 * dvrTranslation, and the other is installed as the toolkit's global translations. The current
 * number is kept in an atomic, where the toolkit's default value and 0 both mean the system
 * language. registerCommands connects the "Language" command, the "locale" setting line and the
 * configuration's language name to these functions.
 */
#include "ui/language/dvrLanguage.h"

#include <atomic>
#include <set>
#include <sys/stat.h>

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/translation.h>

#include "core/config/dvrConfigurationSections.h"
#include "core/console/dvrCommand.h"
#include "core/console/dvrConsole.h"
#include "core/language/dvrTranslation.h"
#include "core/log/dvrLog.h"
#include "core/settings/dvrSettingLines.h"
#include "core/text/dvrText.h"
#include "ui/language/dvrToolkitCatalogue.h"

namespace {

// Holds the toolkit's default value until a language is selected; selectNumber(0) stores 0.
std::atomic<int> current{wxLANGUAGE_DEFAULT};

std::unique_ptr<wxTranslations> translationsFor(int number) {
    auto translations = std::make_unique<wxTranslations>();
    // Number 0 stands for the system language and is passed on as the toolkit's default.
    translations->SetLanguage(static_cast<wxLanguage>(number == 0 ? wxLANGUAGE_DEFAULT : number));
    // A missing catalogue would otherwise log toolkit errors. A language without files still gets
    // a translations object, which simply finds no texts.
    wxLogNull quiet;
    translations->AddStdCatalog();
    translations->AddCatalog("mirdal");
    translations->AddCatalog("iso_639");
    return translations;
}

bool isFile(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

void dvrLanguage::setCatalogueDirectory(const std::string& directory) {
    // Each directory is added as a lookup prefix only once; repeated calls with the same text do
    // nothing.
    static std::set<std::string> added;
    if (added.insert(directory).second)
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(wxString::FromUTF8(directory.c_str()));
}

int dvrLanguage::numberOf(const std::string& word) {
    std::string text = dvrText::trimmed(word);
    if (text.empty())
        return -1;
    // A word made only of digits is a toolkit number, checked against the language table. For
    // example, "0" or "00" gives 0 (the system language), and an unknown number gives -1.
    if (text.find_first_not_of("0123456789") == std::string::npos) {
        int number = dvrText::toInt(text);
        if (number == 0)
            return 0;
        return wxLocale::GetLanguageInfo(number) ? number : -1;
    }
    if (dvrText::equalsIgnoringCase(text, "default"))
        return 0;
    // Any other word is looked up in the toolkit's language table, for example "fi_FI" or "fi"; no
    // match gives -1.
    const wxLanguageInfo* info = wxLocale::FindLanguageInfo(wxString::FromUTF8(text.c_str()));
    return info ? info->Language : -1;
}

void dvrLanguage::selectName(const std::string& name) {
    int number = numberOf(name);
    // An unknown name falls back to the system language. Only a non-empty name is warned about,
    // because "" is the usual way to ask for the system language.
    if (number < 0) {
        if (!name.empty())
            logWarning("[LANG] Unknown language `%s'; the system language is used.\n", name.c_str());
        number = 0;
    }
    selectNumber(number);
}

bool dvrLanguage::selectNumber(int number) {
    // 0 is always accepted; any other number must be known to the toolkit.
    if (number != 0 && !wxLocale::GetLanguageInfo(number))
        return false;
    // A new, complete catalogue replaces the old one in one step; threads that translate
    // meanwhile see one or the other, never a half-loaded one.
    dvrTranslation::setCatalogue(std::make_shared<dvrToolkitCatalogue>(translationsFor(number)));
    // The current number is updated only after the new catalogue is in place.
    current = number;
    // The toolkit's own texts (dialog buttons) follow, on the GUI thread that runs this; Set
    // deletes the previous object.
    wxTranslations::Set(translationsFor(number).release());
    return true;
}

// Both the toolkit's default value (nothing selected yet) and 0 are reported as 0.
int dvrLanguage::currentNumber() { return current == wxLANGUAGE_DEFAULT ? 0 : current.load(); }

std::string dvrLanguage::currentName() {
    int number = currentNumber();
    // The system language has no canonical name, so it is reported as "".
    if (number == 0)
        return std::string();
    const wxLanguageInfo* info = wxLocale::GetLanguageInfo(number);
    return info ? info->CanonicalName.utf8_string() : std::string();
}

void dvrLanguage::registerCommands(dvrConsole& console) {
    console.setHandler("Language", [](const dvrCommand& command) {
        // An unknown word leaves the language unchanged and returns 0. A known word returns 1 once
        // the language is selected.
        int number = numberOf(command.argument(0));
        if (number < 0) {
            logWarning("[LANG] Unknown language `%s'.\n", command.argument(0).c_str());
            return 0;
        }
        return selectNumber(number) ? 1 : 0;
    });
    dvrSettingLines::setScopeHandler("locale", [](const dvrCommand& command) {
        // The name is the second argument of the "set locale" line. An unknown name selects the
        // system language with a warning, and the line still reports success.
        selectName(command.argument(1));
        return 1;
    });
    dvrConfigurationSections::setLanguageName([] { return currentName(); });
}

std::vector<dvrLanguage::MenuEntry> dvrLanguage::menu(const std::string& languagesDirectory) {
    std::vector<MenuEntry> entries;
    entries.push_back({dvrTranslation::translate("System language"), dvrTranslation::translate("in System language"), 0});
    std::set<std::string> offered;
    // Walks every toolkit number between the default and the user-defined values, skipping numbers
    // the table does not know.
    for (int number = wxLANGUAGE_DEFAULT + 1; number < wxLANGUAGE_USER_DEFINED; ++number) {
        const wxLanguageInfo* info = wxLocale::GetLanguageInfo(number);
        if (!info)
            continue;
        // The language code is the name before its country: "fi" of "fi_FI", and "fil" (not
        // "fi") of Filipino, which the toolkit now lists too.
        std::string name = info->CanonicalName.utf8_string();
        std::string code = name.substr(0, name.find('_'));
        // Codes shorter than two characters and codes already offered are skipped, so "fi_FI"
        // after "fi" adds nothing.
        if (code.size() < 2 || offered.count(code))
            continue;
        // English is offered without a catalogue; every other language needs
        // "<directory>/<code>/mirdal.mo".
        if (number != wxLANGUAGE_ENGLISH && !isFile(languagesDirectory + "/" + code + "/mirdal.mo"))
            continue;
        // The system entry counts toward the limit, so at most nine languages follow it.
        if (entries.size() >= maximumMenuEntries) {
            logWarning("[LANG] Cannot declare more languages, limit %d exceeded.\n",
                       static_cast<int>(maximumMenuEntries));
            break;
        }
        offered.insert(code);
        std::string description = info->Description.utf8_string();
        // The menu text is the translated "in " followed by the untranslated description, for
        // example "in Finnish".
        entries.push_back({description, dvrTranslation::translate("in ") + description, number});
    }
    return entries;
}
