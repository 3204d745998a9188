/*
 * Runs HTTP and HTTPS GET transfers on one libcurl easy handle, driven through a multi handle so
 * that each wait can be cut short. get() calls transfer(), which sets the request's options and
 * then loops over perform, poll and the optional idle callback. During the transfer libcurl calls
 * header() for each header line and receive() for each body chunk; both reach back to the object
 * through the user-data pointer. Per-transfer state (handler, byte count, bound, end flags) is
 * reset at each start, while useDigest_ and aborted_ carry over from one transfer to the next.
 */
#include "devices/network/dvrHttpStream.h"

#include <curl/curl.h>

#include <algorithm>
#include <string_view>

#include "core/text/dvrText.h"
#include "devices/network/dvrCurlLibrary.h"

namespace {

// One wait inside a transfer; abort() wakes it sooner.
constexpr int pollMilliseconds = 250;

} // namespace

dvrHttpStream::dvrHttpStream() {
    // Global libcurl setup has to come before any handle is made. If either init fails, its handle
    // stays null and every transfer returns failed.
    dvrCurlLibrary::initialiseOnce();
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
}

dvrHttpStream::~dvrHttpStream() {
    if (multi_)
        curl_multi_cleanup(static_cast<CURLM*>(multi_));
    if (easy_)
        curl_easy_cleanup(static_cast<CURL*>(easy_));
}

void dvrHttpStream::abort() {
    // The flag stays set, so every later transfer returns aborted at once until resume(). The
    // wakeup ends a curl_multi_poll wait immediately instead of after up to 250 ms.
    aborted_ = true;
    if (multi_)
        curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void dvrHttpStream::resume() {
    aborted_ = false;
}

const char* dvrHttpStream::describe(Result result) {
    switch (result) {
    case Result::completed:
        return "the answer ended";
    case Result::ended:
        return "ended";
    case Result::failed:
        return "no connection";
    case Result::timedOut:
        return "timed out";
    case Result::httpError:
        return "HTTP error";
    case Result::aborted:
        return "stopped";
    }
    return "unknown";
}

std::size_t dvrHttpStream::header(char* data, std::size_t size, std::size_t count, void* stream) {
    dvrHttpStream* self = static_cast<dvrHttpStream*>(stream);
    // Called once per header line, including the lines of a 401 or redirect answer. The
    // case-insensitive match on the start of the line means "WWW-Authenticate: Digest ..." sets
    // digestAsked_. Every byte is always taken.
    std::string_view line(data, size * count);
    constexpr std::string_view challenge = "www-authenticate: digest";
    if (line.size() >= challenge.size() &&
        dvrText::equalsIgnoringCase(line.substr(0, challenge.size()), challenge))
        self->digestAsked_ = true;
    return size * count;
}

std::size_t dvrHttpStream::receive(char* data, std::size_t size, std::size_t count, void* stream) {
    dvrHttpStream* self = static_cast<dvrHttpStream*>(stream);
    std::size_t bytes = size * count;
    long status = 0;
    curl_easy_getinfo(static_cast<CURL*>(self->easy_), CURLINFO_RESPONSE_CODE, &status);
    // The body of a refusal or a challenge is nobody's business.
    if (status != 200)
        return bytes;
    std::size_t take = bytes;
    // With a bound, take is whatever is left of it. Bound 1000, 900 received and a 300-byte chunk
    // give take 100; received_ becomes 1000 and the transfer ends below.
    if (self->maximumBytes_ > 0)
        take = std::min(bytes, self->maximumBytes_ - std::min(self->received_, self->maximumBytes_));
    if (take > 0 && !(*self->onData_)(reinterpret_cast<const std::uint8_t*>(data), take)) {
        self->endedByHandler_ = true;
        // Returning fewer bytes than were given makes libcurl stop with a write error;
        // endedByHandler_ lets transfer() report ended rather than failed.
        return 0;
    }
    self->received_ += take;
    if (self->maximumBytes_ > 0 && self->received_ >= self->maximumBytes_) {
        self->endedByHandler_ = true;
        return 0; // ends the transfer
    }
    return bytes;
}

dvrHttpStream::Result dvrHttpStream::get(const Request& request, const DataHandler& onData,
                                         const std::function<void()>& idle) {
    Result result = transfer(request, onData, idle);
    // A camera that asks for Digest gets it from now on; once per request.
    if (result == Result::httpError && lastStatus_ == 401 && digestAsked_ && !useDigest_ &&
        !request.username.empty()) {
        useDigest_ = true;
        result = transfer(request, onData, idle);
    }
    return result;
}

dvrHttpStream::Result dvrHttpStream::transfer(const Request& request, const DataHandler& onData,
                                              const std::function<void()>& idle) {
    lastStatus_ = 0;
    if (!easy_ || !multi_)
        return Result::failed;
    if (aborted_)
        return Result::aborted;
    CURL* easy = static_cast<CURL*>(easy_);
    CURLM* multi = static_cast<CURLM*>(multi_);
    onData_ = &onData;
    received_ = 0;
    maximumBytes_ = request.maximumBytes;
    endedByHandler_ = false;
    digestAsked_ = false;

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.maximumRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, request.maximumRedirects);
    // Credentials are not sent to another host after a redirect. NOSIGNAL keeps libcurl from using
    // signals for its time-outs.
    curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeout.count()));
    // Rounds the stall time up to whole seconds: 1500 ms gives 2 s. With 0, the speed limit is 0
    // bytes per second, which turns the stall check off.
    long stallSeconds = static_cast<long>((request.stallTimeout.count() + 999) / 1000);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, stallSeconds > 0 ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &dvrHttpStream::receive);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &dvrHttpStream::header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    if (request.username.empty()) {
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_NONE);
        curl_easy_setopt(easy, CURLOPT_USERNAME, nullptr);
        curl_easy_setopt(easy, CURLOPT_PASSWORD, nullptr);
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, useDigest_ ? CURLAUTH_DIGEST : CURLAUTH_BASIC);
        curl_easy_setopt(easy, CURLOPT_USERNAME, request.username.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, request.password.c_str());
    }

    curl_multi_add_handle(multi, easy);
    CURLcode code = CURLE_OK;
    bool done = false;
    // Each pass drives the transfer and collects its completion, leaves the loop on completion or
    // abort, calls idle, then waits at most 250 ms or until abort()'s wakeup. A failing
    // curl_multi_perform leaves the loop with done still false.
    while (!done) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            break;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                code = message->data.result;
                done = true;
            }
        }
        if (done || aborted_)
            break;
        if (idle)
            idle();
        curl_multi_poll(multi, nullptr, 0, pollMilliseconds, nullptr);
    }
    // Removing the handle lets the next transfer add the same easy handle again.
    curl_multi_remove_handle(multi, easy);
    onData_ = nullptr;

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    lastStatus_ = status;
    // The order matters. A transfer that never completed is aborted or failed. An end by the
    // handler or the bound wins over the write error it causes. Time-outs, other errors and
    // non-200 statuses follow.
    if (!done)
        return aborted_ ? Result::aborted : Result::failed;
    if (endedByHandler_)
        return Result::ended;
    if (code == CURLE_OPERATION_TIMEDOUT)
        return Result::timedOut;
    if (code != CURLE_OK)
        return Result::failed;
    if (status != 200)
        return Result::httpError;
    return Result::completed;
}
