/*
 * Turns configuration keys into dvrVivotekParameters fields and builds the stream address from
 * them. set stores each value cut to maximumLength; it trims host, port and channel and forces
 * port and channel into range. target either rejects the host with a reason, or produces a shown
 * URL free of credentials. When a user name or password is set, target also produces a URL with
 * percent-encoded user-info for the reader and the two password forms in secrets.
 */
#include "devices/vivotek/dvrVivotekParameters.h"

#include <algorithm>
#include <array>

#include "core/text/dvrText.h"

namespace {

std::string trimmed(const std::string& value) {
    // Only spaces and tabs are trimmed; an all-blank value becomes empty.
    std::size_t first = value.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    std::size_t last = value.find_last_not_of(" \t");
    return value.substr(first, last - first + 1);
}

// The RFC 3986 unreserved characters; every other byte is escaped.
bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// The URL form of a user name or password: FFmpeg decodes it again before it authenticates.
std::string percentEncoded(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string result;
    for (unsigned char c : text) {
        if (isUnreserved(c)) {
            result.push_back(static_cast<char>(c));
        } else {
            result.push_back('%');
            // Each byte becomes '%' and two uppercase hex digits, high nibble first; a space
            // becomes %20, and a two-byte UTF-8 character six characters.
            result.push_back(digits[c >> 4]);
            result.push_back(digits[c & 15]);
        }
    }
    return result;
}

std::string replacedChannel(const std::string& url, int channel) {
    std::string result;
    for (std::size_t at = 0; at < url.size(); ++at) {
        if (url.compare(at, 2, "%d") == 0) {
            result += std::to_string(channel);
            // Skips the 'd' as well as the '%'.
            ++at;
        } else {
            result.push_back(url[at]);
        }
    }
    return result;
}

bool hasScheme(const std::string& url, std::string& scheme) {
    // The scheme is everything before the first "://", and may be empty.
    std::size_t end = url.find("://");
    if (end == std::string::npos)
        return false;
    scheme = url.substr(0, end);
    return true;
}

bool isSafeText(const std::string& text) {
    // Rejects control characters, DEL and spaces; bytes of 0x80 and above pass.
    return std::none_of(text.begin(), text.end(),
                        [](unsigned char c) { return c < 0x20 || c == 0x7F || c == ' '; });
}

} // namespace

bool dvrVivotekParameters::set(const std::string& key, const std::string& value) {
    // Cutting before the key is matched bounds every stored value, numbers included.
    std::string kept = dvrText::cut(value, maximumLength);
    if (dvrText::equalsIgnoringCase(key, "type")) {
        type = kept;
    } else if (dvrText::equalsIgnoringCase(key, "host")) {
        host = trimmed(kept);
    } else if (dvrText::equalsIgnoringCase(key, "port")) {
        int number = dvrText::toInt(trimmed(kept));
        // Any result outside 1..65535 falls back to defaultPort instead of being clamped; example:
        // 70000 gives 80.
        port = number > 0 && number <= 65535 ? number : defaultPort;
    } else if (dvrText::equalsIgnoringCase(key, "username")) {
        username = kept;
    } else if (dvrText::equalsIgnoringCase(key, "password")) {
        password = kept;
    } else if (dvrText::equalsIgnoringCase(key, "channel")) {
        // The channel is clamped instead: 0 gives 1, 40 gives 32.
        channel = std::clamp(dvrText::toInt(trimmed(kept)), lowestChannel, highestChannel);
    } else {
        return false;
    }
    return true;
}

dvrVivotekParameters::Target dvrVivotekParameters::target() const {
    Target result;
    // Checks run in order, and the first to fail returns with usable false and only reason set.
    if (host.empty()) {
        result.reason = "no host";
        return result;
    }
    if (!isSafeText(host)) {
        result.reason = "the host holds blanks or control characters";
        return result;
    }
    std::string scheme;
    std::string shown;
    if (hasScheme(host, scheme)) {
        if (!dvrText::equalsIgnoringCase(scheme, "http") && !dvrText::equalsIgnoringCase(scheme, "https") &&
            !dvrText::equalsIgnoringCase(scheme, "rtsp")) {
            result.reason = "only http, https and rtsp addresses are read";
            return result;
        }
        shown = replacedChannel(host, channel);
        std::size_t authority = shown.find("://") + 3;
        std::size_t pathStart = std::min(shown.find_first_of("/?#", authority), shown.size());
        if (shown.find('@', authority) < pathStart) {
            // A URL with its own user-info would log its password: the settings carry credentials.
            result.reason = "put the user name and password in their own settings, not in the address";
            return result;
        }
    } else {
        shown = "http://" + host;
        if (port != defaultPort)
            shown += ":" + std::to_string(port);
        shown += "/mpeg4";
        if (channel > 1)
            shown += "?channel=" + std::to_string(channel);
    }
    result.shownUrl = shown;
    result.url = shown;
    if (!username.empty() || !password.empty()) {
        std::size_t authority = shown.find("://") + 3;
        result.secrets = {password, percentEncoded(password)};
        result.url = shown.substr(0, authority) + percentEncoded(username) + ":" + percentEncoded(password) +
                     "@" + shown.substr(authority);
    }
    result.usable = true;
    return result;
}
