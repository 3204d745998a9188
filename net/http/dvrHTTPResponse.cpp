/*
 * Builds the bytes of HTTP responses. head writes the status line, the server name, the content
 * type and length, an Allow line for 405, an optional Cache-Control line and the Connection line,
 * and ends with the empty line. text appends a plain-text body to such a head.
 */
#include "net/http/dvrHTTPResponse.h"

const char* dvrHTTPResponse::reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 503:
        return "Service Unavailable";
    default:
        // Any other status, such as 500 or 302, gets this phrase while its own code stays in the
        // status line.
        return "Internal Server Error";
    }
}

std::string dvrHTTPResponse::head(int status, std::string_view contentType, std::size_t contentLength, bool noStore,
                                  bool keepAlive) {
    std::string out = "HTTP/1.0 " + std::to_string(status) + " " + reason(status) + "\r\n";
    out += "Server: ";
    out += serverName;
    out += "\r\nContent-Type: ";
    out += contentType;
    out += "\r\nContent-Length: " + std::to_string(contentLength) + "\r\n";
    // A 405 answer names GET as the only method the server takes.
    if (status == 405)
        out += "Allow: GET\r\n";
    if (noStore)
        out += "Cache-Control: no-store\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return out;
}

std::string dvrHTTPResponse::text(int status, std::string_view body) {
    // The head's caching and connection flags keep their default values here.
    return head(status, "text/plain; charset=utf-8", body.size()) + std::string(body);
}
