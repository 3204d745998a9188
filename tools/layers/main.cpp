// mirdal-layers: holds every include of the tree to the layer table in its "LAYERS" file.
//   mirdal-layers [top of the tree]
// Exit status: 0 when every include follows the table, 1 when some do not, 2 when the table cannot
// be read.
#include <iostream>
#include <optional>
#include <string>

#include "tools/layers/dvrIncludeCheck.h"
#include "tools/layers/dvrLayerTable.h"

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && std::string(argv[1]).starts_with("-"))) {
        std::cerr << "usage: mirdal-layers [top of the tree]\n";
        return 2;
    }
    std::string root = argc == 2 ? argv[1] : ".";
    std::string error;
    std::optional<dvrLayerTable> table = dvrLayerTable::read(root + "/LAYERS", error);
    if (!table) {
        std::cerr << "mirdal-layers: " << error << "\n";
        return 2;
    }
    dvrIncludeCheck::Result result = dvrIncludeCheck::run(root, *table);
    for (const dvrIncludeCheck::Finding& finding : result.findings) {
        std::cerr << finding.file;
        if (finding.line != 0)
            std::cerr << ":" << finding.line;
        std::cerr << ": " << finding.message << "\n";
    }
    if (!result.findings.empty()) {
        std::cerr << "mirdal-layers: " << result.findings.size() << " faults in " << result.files << " files\n";
        return 1;
    }
    std::cout << "mirdal-layers: " << result.includes << " includes in " << result.files
              << " files follow the layer table\n";
    return 0;
}
