#pragma once

// libcurl's global set-up, which is not thread-safe: done once, before the first session.
class dvrCurlLibrary {
public:
    static void initialiseOnce();
};
