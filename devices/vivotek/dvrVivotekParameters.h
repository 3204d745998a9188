#pragma once

#include <string>
#include <vector>

// The connection parameters of one video-server input and the stream address they make.
// "host" is used as it is when it holds a URL ("://": http, https or rtsp), with "%d" replaced by
// the channel; otherwise the address is "http://host[:port]/mpeg4", with "?channel=N" above
// channel 1. Credentials never enter the shown URL.
struct dvrVivotekParameters {
    static constexpr int defaultPort = 80;
    static constexpr int lowestChannel = 1;
    static constexpr int highestChannel = 32;
    // Longest text a parameter keeps.
    static constexpr std::size_t maximumLength = 511;

    std::string type; // model name, kept for the configuration only
    std::string host;
    int port = defaultPort;
    std::string username;
    std::string password;
    int channel = lowestChannel;

    // Sets the parameter named by key ("type", "host", "port", "username", "password",
    // "channel"); false for an unknown key.
    bool set(const std::string& key, const std::string& value);

    struct Target {
        bool usable = false;
        std::string url;                  // what the reader opens, with the credentials in it
        std::string shownUrl;             // for logs and settings: never a credential
        std::string reason;               // why the target is not usable
        std::vector<std::string> secrets; // the password as it is and as the URL holds it
    };
    Target target() const;
};
