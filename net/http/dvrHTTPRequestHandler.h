#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "net/http/dvrHTTPAnswer.h"

class dvrHTTPCameraTable;
class dvrHTTPFileResolver;
class dvrHTTPRequest;
class dvrHTTPStatusPages;
class dvrPictureEncoder;
class dvrPictureMemoryBudget;

// Answers one request: a camera picture for "/camera/<n>", a status page, else a file of the
// page directory.
// Nothing is sent here: the answer goes out as the client takes it. Picture work takes its
// memory from the budget; a request that does not fit within a short wait is answered 503.
class dvrHTTPRequestHandler {
public:
    static constexpr int maximumPictureSide = 4096;
    static constexpr int defaultWidth = 352;
    static constexpr int defaultHeight = 288;
    static constexpr int defaultQuality = 60;
    // How long a picture request waits for room in the memory budget.
    static constexpr std::chrono::milliseconds budgetWait{2000};

    dvrHTTPRequestHandler(const dvrHTTPCameraTable& cameras, const dvrHTTPFileResolver& files,
                          dvrPictureMemoryBudget& pictureMemory, const dvrHTTPStatusPages* statusPages = nullptr);

    // The answer; it keeps the connection open afterwards only for answers that succeed, and
    // only when keepAlive asks for it.
    dvrHTTPAnswer handle(std::string_view requestLine, bool keepAlive, dvrPictureEncoder& encoder) const;
    // For a request that could not be read whole (too long, too many headers, broken lines).
    dvrHTTPAnswer refuse() const;

private:
    dvrHTTPAnswer answerPicture(const dvrHTTPRequest& request, std::string_view path, bool keepAlive,
                                dvrPictureEncoder& encoder) const;
    dvrHTTPAnswer answerFile(std::string_view path, bool keepAlive) const;

    const dvrHTTPCameraTable& cameras_;
    const dvrHTTPFileResolver& files_;
    dvrPictureMemoryBudget& pictureMemory_;
    const dvrHTTPStatusPages* statusPages_;
};
