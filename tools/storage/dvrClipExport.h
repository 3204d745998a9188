#pragma once

#include <cstdint>
#include <ostream>
#include <string>

// "mirdal-storage export": the stored frames of one camera over a span of time, played through
// a playback view, written into a video file without re-encoding. The clip starts at the span's
// first key frame; its presentation times are the frames' stored times, so gaps stay gaps.
class dvrClipExport {
public:
    struct Request {
        std::string settingsDirectory = ".";
        std::string camera; // a name from the settings, or BOARD:INPUT
        std::int64_t from = 0; // seconds, both ends included
        std::int64_t to = 0;
        std::string output;
    };

    // 0 when the clip was written; 1, with the reason on `errors`, when there is nothing to
    // export or it cannot be written. Progress goes to `errors` on long exports, the summary to `out`.
    static int run(const Request& request, std::ostream& out, std::ostream& errors);
};
