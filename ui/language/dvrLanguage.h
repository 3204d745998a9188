#pragma once

#include <string>
#include <vector>

class dvrCommand;
class dvrConsole;

// The language of the recorder's texts: the toolkit's language numbers and names, its catalogues
// "wxstd", "mirdal" and "iso_639" from "<languages directory>/<name>/", no change to the
// process's locale (settings never depend on it).
class dvrLanguage {
public:
    static constexpr std::size_t maximumMenuEntries = 10;

    struct MenuEntry {
        std::string description;
        std::string menuText;
        int number;
    };

    // Where catalogues are looked up; call once the directory table knows "$".
    static void setCatalogueDirectory(const std::string& directory);
    // By canonical name ("fi_FI", "fi"); "default", "" or an unknown name choose the system's.
    static void selectName(const std::string& name);
    // By the toolkit's number (0: the system's); false for a number it does not know.
    static bool selectNumber(int number);
    static int currentNumber();
    // The canonical name of the current language; "" for the system's.
    static std::string currentName();
    // A number or a canonical name, as "Language" takes it; -1 when it names no language.
    static int numberOf(const std::string& word);

    // "Language" (number or name) and the "set locale <name> ..." line; the saved line keeps
    // the name.
    static void registerCommands(dvrConsole& console);

    // The language menu: the system language, English, and every language with a "mirdal.mo"
    // in "<languagesDirectory>/<language code>/", one entry per language code, at most ten.
    static std::vector<MenuEntry> menu(const std::string& languagesDirectory);
};
