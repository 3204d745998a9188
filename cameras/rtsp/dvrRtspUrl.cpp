/*
 * Checks and splits an RTSP camera URL. parse() trims it, accepts only the rtsp and rtsps schemes
 * without blanks or control characters, and moves the user-info out into a percent-decoded user
 * and password. It then rebuilds the URL from the lower-cased scheme, the host and the path.
 * withCredentials() puts escaped credentials back in front of the host.
 */
#include "cameras/rtsp/dvrRtspUrl.h"

#include <algorithm>

#include "cameras/network/dvrNetworkCameraUrl.h"
#include "core/text/dvrText.h"

namespace {

constexpr std::string_view schemes[] = {"rtsp://", "rtsps://"};

// Turns each %XY with two hex digits into one byte; a % not followed by two hex digits, as in
// "100%" or "%zz", is kept as it is.
std::string percentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t at = 0; at < text.size(); ++at) {
        int high = text[at] == '%' && at + 2 < text.size() ? dvrText::hexDigitValue(text[at + 1]) : -1;
        int low = high >= 0 ? dvrText::hexDigitValue(text[at + 2]) : -1;
        if (low >= 0) {
            decoded.push_back(static_cast<char>(high * 16 + low));
            at += 2;
        } else {
            decoded.push_back(text[at]);
        }
    }
    return decoded;
}

// Empty text, or any character other than letters, digits and . - _ : [ ], is refused, so no
// user-info, query or percent escape can pass as a host.
bool plainHostPort(std::string_view host) {
    if (host.empty())
        return false;
    return std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
    });
}

} // namespace

dvrRtspUrl::Parsed dvrRtspUrl::parse(std::string_view text) {
    Parsed parsed;
    std::string_view trimmedText = text;
    while (!trimmedText.empty() && (trimmedText.front() == ' ' || trimmedText.front() == '\t'))
        trimmedText.remove_prefix(1);
    while (!trimmedText.empty() && (trimmedText.back() == ' ' || trimmedText.back() == '\t'))
        trimmedText.remove_suffix(1);
    if (trimmedText.empty()) {
        parsed.error = "no URL";
        return parsed;
    }
    // Measured after trimming, so surrounding blanks do not count toward the limit.
    if (trimmedText.size() > maximumLength) {
        parsed.error = "the URL is longer than " + std::to_string(maximumLength) + " characters";
        return parsed;
    }
    std::string_view scheme;
    for (std::string_view candidate : schemes)
        if (trimmedText.size() > candidate.size() &&
            dvrText::equalsIgnoringCase(trimmedText.substr(0, candidate.size()), candidate))
            scheme = candidate;
    if (scheme.empty()) {
        parsed.error = "only rtsp:// and rtsps:// URLs are accepted";
        return parsed;
    }
    std::string_view rest = trimmedText.substr(scheme.size());
    if (std::any_of(rest.begin(), rest.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f; })) {
        parsed.error = "the URL holds blanks or control characters";
        return parsed;
    }
    // The path keeps its leading slash and everything after it; with no slash, the whole rest is
    // the authority.
    std::size_t authorityEnd = std::min(rest.find('/'), rest.size());
    std::string_view authority = rest.substr(0, authorityEnd);
    std::string_view path = rest.substr(authorityEnd);
    // The last "@" ends the user-info: a password may hold one unescaped.
    std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        std::string_view userInfo = authority.substr(0, at);
        authority = authority.substr(at + 1);
        // The first colon splits user from password, so "a:b:c@cam" gives user a and password b:c;
        // an "@" with empty user-info still sets hasCredentials.
        std::size_t colon = userInfo.find(':');
        parsed.hasCredentials = true;
        parsed.user = percentDecoded(userInfo.substr(0, colon));
        if (colon != std::string_view::npos)
            parsed.password = percentDecoded(userInfo.substr(colon + 1));
    }
    if (!plainHostPort(authority)) {
        parsed.error = "the URL names no host";
        return parsed;
    }
    std::string lowerScheme = dvrText::lowerCase(scheme);
    parsed.url = lowerScheme + std::string(authority) + std::string(path);
    parsed.usable = true;
    return parsed;
}

std::string dvrRtspUrl::withCredentials(const std::string& url, const std::string& user,
                                        const std::string& password) {
    std::size_t authority = url.find("://");
    // Returned unchanged when there is no user or no scheme separator; an empty password leaves
    // out the colon as well.
    if (user.empty() || authority == std::string::npos)
        return url;
    authority += 3;
    std::string userInfo = dvrNetworkCameraUrl::escape(user);
    if (!password.empty())
        userInfo += ":" + dvrNetworkCameraUrl::escape(password);
    return url.substr(0, authority) + userInfo + "@" + url.substr(authority);
}
