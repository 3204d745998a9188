#pragma once

// Remembers, per port of the table, that a dome frame did not reach the line, so the warning is
// logged once per port and again only after a write there succeeded. Domes sharing a port share
// the mark.
class dvrDomePortWarnings {
public:
    // True the first time since the port last worked: the caller logs then.
    static bool markFailed(int port);
    static void markWorking(int port);
};
