#pragma once

#include <string>

// Where a Sony camera is and how to log in, as its start found them. The base URL carries no
// credentials: they travel as HTTP authentication only.
struct dvrSonyConnection {
    std::string baseUrl; // "http://host[:port]"
    std::string username;
    std::string password;
};
