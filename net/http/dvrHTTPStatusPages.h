#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "net/http/dvrHTTPAnswer.h"
#include "net/status/dvrRecorderStatus.h"

// The snapshot server's status pages, /status.json and /metrics, each switched on and off by a
// setting of the server. They answer from the newest status the main thread published, so a
// request never waits for a camera, a board or the storage.
class dvrHTTPStatusPages {
public:
    using Source = std::function<std::shared_ptr<const dvrRecorderStatus>()>;
    static constexpr std::string_view jsonPath = "/status.json";
    static constexpr std::string_view metricsPath = "/metrics";

    // Without a source the pages answer that there is no status.
    void setSource(Source source);
    void enable(bool json, bool metrics);

    // The answer for a status page that is on; nothing for any other path.
    std::optional<dvrHTTPAnswer> answer(std::string_view path, bool keepAlive) const;

private:
    mutable std::mutex sourceLock_;
    Source source_;
    std::atomic<bool> json_{true};
    std::atomic<bool> metrics_{true};
};
