#pragma once

#include <string>
#include <string_view>

// The "url" setting of an RTSP camera: "rtsp://host[:port]/path" or "rtsps://…". Credentials
// typed into it are taken out (they belong in "user" and "password"); the URL handed to
// libavformat gets them back, percent-escaped, and is never shown or saved.
class dvrRtspUrl {
public:
    static constexpr std::size_t maximumLength = 1024;

    struct Parsed {
        bool usable = false;
        std::string error;    // why not, for a log line (never holds a credential)
        std::string url;      // without credentials: what settings and log lines show
        bool hasCredentials = false;
        std::string user;     // percent-decoded, from the URL's user-info
        std::string password;
    };

    static Parsed parse(std::string_view text);
    // url (as parse gives it) with the credentials escaped into its user-info; url alone when
    // user is empty.
    static std::string withCredentials(const std::string& url, const std::string& user,
                                       const std::string& password);
};
