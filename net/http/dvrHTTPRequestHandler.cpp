/*
 * Answers a GET with a camera picture, a status page or a static file, building pictures through
 * the camera's cache. A picture request becomes a cache key. Under that slot's encodeLock, the
 * handler reads the camera's frame identity and either reuses the slot's bytes or obtains the
 * shared RGB frame under rgbLock, then scales and encodes it. Each step first reserves memory from
 * the budget. Camera access happens only inside withCamera callbacks, conversion and encoding
 * happen outside them, and failures become text answers only once every lock is released.
 */
#include "net/http/dvrHTTPRequestHandler.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cameras/dvrCamera.h"
#include "cameras/rtsp/dvrCamera_rtsp.h"
#include "core/language/dvrTranslation.h"
#include "core/settings/dvrSettingSet.h"
#include "net/http/dvrHTTPCameraTable.h"
#include "net/http/dvrHTTPFileResolver.h"
#include "net/http/dvrHTTPRequest.h"
#include "net/http/dvrHTTPResponse.h"
#include "net/http/dvrHTTPStatusPages.h"
#include "net/http/dvrHTTPTrace.h"
#include "net/picture/dvrPictureEncoder.h"
#include "net/picture/dvrPictureMemoryBudget.h"
#include "net/picture/dvrPictureScaler.h"
#include "net/remote/dvrCamera_client.h"

namespace {
constexpr std::string_view cameraPrefix = "/camera/";
constexpr const char* pageNotFound = "Die Seite wurde nicht gefunden!\r\n";

dvrHTTPAnswer textAnswer(int status, const char* message) {
    return dvrHTTPAnswer::text(dvrHTTPResponse::text(status, dvrTranslation::translate(message)));
}

// The camera number: the decimal number the text starts with, whatever follows it ("1.jpg" is
// camera 1, as other recorders ask for it); 0 without digits or with more than 9.
int cameraNumber(std::string_view text) {
    constexpr std::size_t maximumDigits = 9;
    int number = 0;
    std::size_t digits = 0;
    // For example, "12.jpg" gives 12 and "abc" gives 0; "1234567890" gives 0 because the tenth
    // digit reaches the limit, so the largest result, 999999999, fits in an int.
    for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
        if (digits == maximumDigits)
            return 0;
        number = number * 10 + (text[digits] - '0');
    }
    return number;
}

// A side or quality from its parameter: absent or below 1 takes the default; above the limit is
// refused (-1).
int boundedParameter(int value, int fallback, int limit) {
    // The getters return -1 for an absent parameter, so absent and 0 both take the default;
    // "width=5000" gives -1 and is refused by the caller.
    if (value < 1)
        return fallback;
    return value > limit ? -1 : value;
}
} // namespace

dvrHTTPRequestHandler::dvrHTTPRequestHandler(const dvrHTTPCameraTable& cameras, const dvrHTTPFileResolver& files,
                                             dvrPictureMemoryBudget& pictureMemory,
                                             const dvrHTTPStatusPages* statusPages)
    : cameras_(cameras), files_(files), pictureMemory_(pictureMemory), statusPages_(statusPages) {}

dvrHTTPAnswer dvrHTTPRequestHandler::refuse() const { return textAnswer(400, "[HTTP] Error: Bad request.\r\n"); }

dvrHTTPAnswer dvrHTTPRequestHandler::handle(std::string_view requestLine, bool keepAlive,
                                            dvrPictureEncoder& encoder) const {
    dvrHTTPTrace::line("Pyydetty URL: ", requestLine);
    std::optional<dvrHTTPRequest> request = dvrHTTPRequest::parse(requestLine);
    // Only the "HTTP/" prefix of the version is checked, not the number after it.
    if (!request || request->version().compare(0, 5, "HTTP/") != 0)
        return refuse();
    if (request->method() != "GET")
        return textAnswer(405, "[HTTP] Error: Only GET method is supported.\r\n");
    std::optional<std::string> path = request->path();
    if (!path)
        return refuse();
    // Paths under "/camera/" never fall through to status pages or files.
    if (path->compare(0, cameraPrefix.size(), cameraPrefix) == 0)
        return answerPicture(*request, *path, keepAlive, encoder);
    if (statusPages_)
        if (std::optional<dvrHTTPAnswer> status = statusPages_->answer(*path, keepAlive))
            return std::move(*status);
    return answerFile(*path, keepAlive);
}


dvrHTTPAnswer dvrHTTPRequestHandler::answerPicture(const dvrHTTPRequest& request, std::string_view path,
                                                   bool keepAlive, dvrPictureEncoder& encoder) const {
    std::shared_ptr<dvrHTTPCameraTable::Entry> entry;
    dvrHTTPCameraTable::Lookup lookup = cameras_.find(cameraNumber(path.substr(cameraPrefix.size())), entry);
    if (lookup == dvrHTTPCameraTable::Lookup::outOfRange)
        return textAnswer(404, "[HTTP] Error: Invalid camera.\r\n");
    if (lookup == dvrHTTPCameraTable::Lookup::gone)
        return textAnswer(404, "[HTTP] Error: Camera not found.\r\n");
    dvrHTTPPictureCache::Key key;
    // Any type other than "png", including none, gives JPEG.
    key.png = request.getTextParameter("type") == "png";
    key.width = boundedParameter(request.getIntParameter("width"), defaultWidth, maximumPictureSide);
    key.height = boundedParameter(request.getIntParameter("height"), defaultHeight, maximumPictureSide);
    key.quality = boundedParameter(request.getIntParameter("quality"), defaultQuality, 100);
    if (key.width < 0 || key.height < 0 || key.quality < 0)
        return textAnswer(400, "[HTTP] Error: Invalid picture size or quality.\r\n");
    if (key.png)
        key.quality = 0; // PNG has no quality; one slot serves every value
    // Without a size asked for, an RTSP camera's picture keeps the size its "resolution" chose,
    // other cameras' the default size: the slot of size 0 x 0 is that of the camera's default.
    const bool sizeAsked = request.getIntParameter("width") >= 1 || request.getIntParameter("height") >= 1;
    if (!sizeAsked)
        key.width = key.height = 0;
    // These are the size actually scaled to; they differ from the key only for the 0 x 0 slot,
    // where the first callback fills them in.
    int width = key.width;
    int height = key.height;

    std::shared_ptr<dvrHTTPPictureCache::Slot> slot = entry->cache.slot(key);
    dvrHTTPPictureCache::Bytes bytes;
    enum class Failure { none, notFound, noPicture, busy, notMade } failure = Failure::none;
    {
        // One encoder per kind of picture at a time; the others wait for its bytes.
        std::lock_guard<std::mutex> encoding(slot->encodeLock);
        bool visible = true, hasImage = false, reuse = false;
        dvrCameraFrame::Shape shape;
        dvrCameraFrame::Identity identity;
        // withCamera returns false for a camera that has gone; the flags then keep their initial
        // values.
        bool present = cameras_.withCamera(*entry, [&](dvrCamera& camera) {
            // Cameras restricted to an access group are not shown to anonymous clients.
            if (camera.getSettings()->getInt("group") != 0) {
                visible = false;
                return;
            }
            // Another recorder's camera sends pictures only while they are wanted.
            if (auto* proxy = dynamic_cast<dvrCamera_client*>(&camera))
                proxy->pictureWanted();
            hasImage = dvrCameraFrame::identify(camera, identity, &shape);
            // Reuse needs the slot's bytes to show exactly this frame and to be younger than
            // unchangedFrameLifetime.
            reuse = hasImage && dvrHTTPPictureCache::holds(*slot, identity);
            if (!sizeAsked) {
                // Without an image, the default size is used; for example, an RTSP camera whose
                // frame is 1280 x 720 answers at 1280 x 720 when neither side is asked for.
                const bool ownSize = hasImage && dynamic_cast<dvrCamera_rtsp*>(&camera);
                width = ownSize ? shape.width : defaultWidth;
                height = ownSize ? shape.height : defaultHeight;
            }
        });
        // Memory is waited for with no camera lock held; pictures kept for reuse that are too old
        // for it make room first.
        auto reserve = [this, &slot](std::size_t bytes) {
            // The first try does not wait. On failure, stale pictures of every camera are swept,
            // except this slot, whose encodeLock is held here, and the reservation then waits up
            // to budgetWait.
            dvrPictureMemoryBudget::Reservation reservation = pictureMemory_.reserve(bytes, std::chrono::milliseconds(0));
            if (!reservation) {
                cameras_.dropStalePictures(slot.get());
                reservation = pictureMemory_.reserve(bytes, budgetWait);
            }
            return reservation;
        };
        dvrHTTPPictureCache::RgbFrame rgb;
        // Whenever no failure is set below and reuse is false, rgb is non-null once this block
        // ends: a frame that could not be copied leaves hasImage false, and a camera that has gone
        // leaves present false.
        if (present && visible && hasImage && !reuse) {
            // The frame in RGB is shared by every kind of picture: made once, for the first.
            std::lock_guard<std::recursive_mutex> converting(entry->cache.rgbLock());
            rgb = entry->cache.rgbOf(identity);
            if (!rgb) {
                // The size comes from the shape read in the first callback; the frame copied below
                // may be newer, which is why its own identity, not identity, is stored with the
                // result.
                dvrPictureMemoryBudget::Reservation reservation = reserve(dvrCameraFrame::workingBytes(shape));
                dvrCameraFrame frame;
                if (!reservation)
                    failure = Failure::busy;
                else
                    present = cameras_.withCamera(*entry, [&](dvrCamera& camera) { hasImage = frame.copyFrom(camera); });
                if (failure == Failure::none && present && hasImage) {
                    // The camera's lock is released: convert the copy.
                    auto made = std::make_shared<dvrHTTPPictureCache::Rgb>();
                    if (frame.toRgb(made->pixels.bytes)) {
                        made->identity = frame.identity();
                        made->width = frame.width();
                        made->height = frame.height();
                        // The reservation shrinks to the RGB buffer's actual capacity and moves
                        // into the Rgb, so it lasts as long as anyone shares the frame.
                        reservation.shrinkTo(made->pixels.bytes.capacity());
                        made->pixels.reservation = std::move(reservation);
                        rgb = made;
                        entry->cache.storeRgb(rgb);
                    } else {
                        failure = Failure::notMade;
                    }
                }
            }
        }
        // A camera that is gone or hidden outranks a missing image, and a failure set earlier
        // (busy, notMade) is kept.
        if (failure == Failure::none && (!present || !visible))
            failure = Failure::notFound;
        else if (failure == Failure::none && !hasImage)
            failure = Failure::noPicture;
        if (failure == Failure::none && reuse) {
            bytes = slot->bytes;
        } else if (failure == Failure::none) {
            // Scale and encode with no lock but the slot's.
            const std::size_t scaledBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
            dvrPictureMemoryBudget::Reservation reservation =
                reserve(scaledBytes + dvrPictureEncoder::largestEncodingBytes(width, height, key.png));
            auto encoded = std::make_shared<dvrHTTPPictureCache::BudgetedBytes>();
            bool made = false;
            if (!reservation) {
                failure = Failure::busy;
            } else {
                // The scaled buffer is counted inside the reservation and freed at the end of this
                // block, before the reservation shrinks to the encoded size.
                std::vector<std::uint8_t> scaled(scaledBytes);
                dvrPictureScaler::scale(rgb->pixels.bytes.data(), rgb->width, rgb->height, scaled.data(), width,
                                        height);
                made = key.png ? dvrPictureEncoder::encodePng(scaled.data(), width, height, encoded->bytes)
                               : encoder.encodeJpeg(scaled.data(), width, height, key.quality, encoded->bytes);
                if (!made)
                    failure = Failure::notMade;
            }
            if (made) {
                // From here on only the encoded bytes count.
                encoded->bytes.shrink_to_fit();
                reservation.shrinkTo(encoded->bytes.capacity());
                encoded->reservation = std::move(reservation);
                // The shared_ptr owns the whole BudgetedBytes but points at its vector, so the
                // reservation lives as long as any copy of the bytes.
                bytes = dvrHTTPPictureCache::Bytes(encoded, &encoded->bytes);
                // The stored identity is that of the frame actually converted, which can be newer
                // than the one read in the first callback.
                dvrHTTPPictureCache::store(*slot, rgb->identity, bytes);
            }
        }
    }
    // Reached with every lock released; a missing or hidden camera and a gone camera answer alike.
    switch (failure) {
    case Failure::none:
        break;
    case Failure::notFound:
        return textAnswer(404, "[HTTP] Error: Camera not found.\r\n");
    case Failure::noPicture:
        return textAnswer(503, "[HTTP] Error: Camera has no picture.\r\n");
    case Failure::busy:
        return textAnswer(503, "[HTTP] Error: Too many pictures are being made, please try again.\r\n");
    case Failure::notMade:
        return textAnswer(500, "[HTTP] Error: Picture could not be made.\r\n");
    }
    std::string head =
        dvrHTTPResponse::head(200, key.png ? "image/png" : "image/jpeg", bytes->size(), true, keepAlive);
    return dvrHTTPAnswer::withBytes(std::move(head), std::move(bytes), keepAlive);
}

dvrHTTPAnswer dvrHTTPRequestHandler::answerFile(std::string_view path, bool keepAlive) const {
    std::optional<std::filesystem::path> file = files_.resolve(path);
    // O_CLOEXEC keeps the descriptor out of any child process started later.
    int descriptor = file ? open(file->c_str(), O_RDONLY | O_CLOEXEC) : -1;
    struct stat status {};
    // fstat checks the opened file again, since the path resolved earlier may have changed before
    // open; every failure here answers the same 404.
    if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (descriptor >= 0)
            ::close(descriptor);
        return dvrHTTPAnswer::text(dvrHTTPResponse::text(404, pageNotFound));
    }
    std::size_t size = static_cast<std::size_t>(status.st_size);
    // The descriptor passes to the answer, and the size sent is the one fstat read.
    return dvrHTTPAnswer::withFile(
        dvrHTTPResponse::head(200, dvrHTTPFileResolver::contentType(*file), size, false, keepAlive), descriptor, size,
        keepAlive);
}
