/*
 * Answers the two status pages from a snapshot that a settable source provides. A page answers
 * only when its path matches and its switch is on. The source is copied under its lock and called
 * outside it, and the snapshot becomes a JSON or metrics body behind a head that forbids caching.
 */
#include "net/http/dvrHTTPStatusPages.h"

#include <vector>

#include "core/language/dvrTranslation.h"
#include "net/http/dvrHTTPResponse.h"
#include "net/status/dvrStatusJson.h"
#include "net/status/dvrStatusMetrics.h"

void dvrHTTPStatusPages::setSource(Source source) {
    std::lock_guard<std::mutex> guard(sourceLock_);
    source_ = std::move(source);
}

void dvrHTTPStatusPages::enable(bool json, bool metrics) {
    json_ = json;
    metrics_ = metrics;
}

std::optional<dvrHTTPAnswer> dvrHTTPStatusPages::answer(std::string_view path, bool keepAlive) const {
    const bool json = path == jsonPath && json_.load();
    const bool metrics = path == metricsPath && metrics_.load();
    if (!json && !metrics)
        return std::nullopt;
    Source source;
    {
        std::lock_guard<std::mutex> guard(sourceLock_);
        source = source_;
    }
    std::shared_ptr<const dvrRecorderStatus> status = source ? source() : nullptr;
    // No source, or a source with no snapshot, gives a 503 text answer.
    if (!status)
        return dvrHTTPAnswer::text(
            dvrHTTPResponse::text(503, dvrTranslation::translate("[HTTP] Error: The status is not known yet.\r\n")));
    std::string body = json ? dvrStatusJson::write(*status) : dvrStatusMetrics::write(*status);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(body.begin(), body.end());
    // noStore is set so clients never cache an old status.
    std::string head = dvrHTTPResponse::head(200, json ? "application/json" : dvrStatusMetrics::contentType,
                                             bytes->size(), true, keepAlive);
    return dvrHTTPAnswer::withBytes(std::move(head), std::move(bytes), keepAlive);
}
