// mirdal-storage: looks at a recording store and gets recordings out of it.
//   mirdal-storage check [settings directory]
//   mirdal-storage list [settings directory]
//   mirdal-storage rebuild [settings directory]
//   mirdal-storage export [settings directory] --camera NAME|BOARD:INPUT --from TIME --to TIME OUTPUT
// TIME is local "YYYY-MM-DD HH:MM:SS"; OUTPUT ends in .mp4 or .mkv.
// Exit status: 0 done; 1 check found rows that do not match their records, or list or export
// failed (the reason on standard error); 2 the store cannot be checked or rebuilt, or the command
// is not understood.
#include <iostream>
#include <string>
#include <vector>

#include "tools/storage/dvrClipExport.h"
#include "tools/storage/dvrLocalTimeText.h"
#include "tools/storage/dvrStorageCheck.h"
#include "tools/storage/dvrStorageList.h"
#include "tools/storage/dvrStorageRebuild.h"

namespace {

int usage() {
    std::cerr << "usage: mirdal-storage check [settings directory]\n"
                 "       mirdal-storage list [settings directory]\n"
                 "       mirdal-storage rebuild [settings directory]\n"
                 "       mirdal-storage export [settings directory] --camera NAME|BOARD:INPUT "
                 "--from \"YYYY-MM-DD HH:MM:SS\" --to \"YYYY-MM-DD HH:MM:SS\" OUTPUT.mp4|OUTPUT.mkv\n";
    return 2;
}

int exportClip(const std::vector<std::string>& arguments) {
    dvrClipExport::Request request;
    std::vector<std::string> positional;
    std::string from, to;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        std::string* value = argument == "--camera" ? &request.camera
                             : argument == "--from" ? &from
                             : argument == "--to"   ? &to
                                                    : nullptr;
        if (value) {
            if (at + 1 == arguments.size())
                return usage();
            *value = arguments[++at];
        } else if (argument.rfind("--", 0) == 0) {
            std::cerr << "mirdal-storage: unknown option " << argument << "\n";
            return usage();
        } else {
            positional.push_back(argument);
        }
    }
    if (request.camera.empty() || from.empty() || to.empty() || positional.empty() || positional.size() > 2)
        return usage();
    if (positional.size() == 2)
        request.settingsDirectory = positional[0];
    request.output = positional.back();
    std::string reason;
    if (!dvrLocalTimeText::parse(from, request.from, reason) || !dvrLocalTimeText::parse(to, request.to, reason)) {
        std::cerr << "mirdal-storage: " << reason << "\n";
        return 2;
    }
    return dvrClipExport::run(request, std::cout, std::cerr);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    const std::vector<std::string> arguments(argv + 2, argv + argc);
    if (command == "export")
        return exportClip(arguments);
    if (arguments.size() > 1)
        return usage();
    const std::string directory = arguments.empty() ? "." : arguments[0];
    if (command == "list")
        return dvrStorageList::run(directory, std::cout, std::cerr);
    if (command == "rebuild")
        return dvrStorageRebuild::run(directory, std::cout, std::cerr).done ? 0 : 2;
    if (command != "check")
        return usage();
    dvrStorageCheck::Result result = dvrStorageCheck::run(directory, std::cout);
    if (!result.opened)
        return 2;
    return result.mismatches == 0 ? 0 : 1;
}
