/*
 * Runs one GET through the session's stream, collecting the body under a size cap, and maps the
 * stream's result to this client's Result. The time-outs are stored atomically and read at the
 * start of each get, so a change takes effect with the next request.
 */
#include "devices/network/dvrHttpClient.h"

void dvrHttpClient::setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total) {
    connectMilliseconds_ = static_cast<long>(connect.count());
    totalMilliseconds_ = static_cast<long>(total.count());
}

dvrHttpClient::Result dvrHttpClient::get(const Request& request, std::vector<std::uint8_t>& body) {
    body.clear();
    dvrHttpStream::Request streamed;
    streamed.url = request.url;
    streamed.username = request.username;
    streamed.password = request.password;
    streamed.connectTimeout = std::chrono::milliseconds(connectMilliseconds_.load());
    streamed.totalTimeout = std::chrono::milliseconds(totalMilliseconds_.load());
    streamed.stallTimeout = std::chrono::milliseconds(0);
    streamed.maximumRedirects = maximumRedirects;
    bool overflow = false;
    dvrHttpStream::Result result = stream_.get(streamed, [&](const std::uint8_t* data, std::size_t size) {
        // Returning false stops the transfer when the body would pass 8 MiB; the stream then
        // reports ended, and overflow tells that case apart from a plain failure.
        if (body.size() + size > maximumBodySize) {
            overflow = true;
            return false;
        }
        body.insert(body.end(), data, data + size);
        return true;
    });
    Result answer = Result::received;
    switch (result) {
    case dvrHttpStream::Result::completed:
        answer = body.empty() ? Result::emptyBody : Result::received;
        break;
    case dvrHttpStream::Result::ended:
        answer = overflow ? Result::tooLarge : Result::failed;
        break;
    case dvrHttpStream::Result::failed:
        answer = Result::failed;
        break;
    case dvrHttpStream::Result::timedOut:
        answer = Result::timedOut;
        break;
    case dvrHttpStream::Result::httpError:
        answer = Result::httpError;
        break;
    case dvrHttpStream::Result::aborted:
        answer = Result::aborted;
        break;
    }
    // Any result other than received leaves body empty, so a caller never sees a partial answer.
    if (answer != Result::received)
        body.clear();
    return answer;
}
