/*
 * Makes a recording store in a temporary directory for playback tests. Frames are either rendered
 * and encoded per camera or given as ready bytes, then added to a file system whose clock is
 * fixed. Each stored frame is also kept in frames_, so tests can compare what playback returns.
 * store() hands the same file system and drive table to a playback store, which stays usable until
 * close.
 */
#include "tests/support/playback/dvrRecordedStore.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "cameras/capture/dvrFrameRecord.h"
#include "cameras/codec/dvrCodec.h"
#include "cameras/image/dvrImage.h"
#include "devices/xecap/dvrXecapPictureRenderer.h"
#include "storage/dvrFileSystem.h"

// Per camera pair: the settings it was made for, the UYVY image the codec reads, the codec, and
// the number of pictures rendered so far.
struct dvrRecordedStore::Encoder {
    Camera camera;
    std::unique_ptr<dvrImage> image;
    std::unique_ptr<dvrCodec> codec;
    std::uint64_t pictures = 0;
};

dvrRecordedStore::dvrRecordedStore() : dvrRecordedStore(Options{}) {}

dvrRecordedStore::dvrRecordedStore(Options options) : options_(std::move(options)) {
    // The drive table text from the options becomes the file that the file system opens.
    directory_.write("mirdal.drv", options_.drives);
    dvrFileSystem::Options storage;
    storage.pageFileSize = options_.pageSize;
    storage.inserter.batchInterval = std::chrono::milliseconds(options_.batchMilliseconds);
    const std::int64_t now = options_.now;
    // A clock that always returns options_.now makes the times the store stamps the same on every
    // run.
    storage.clock = [now] { return now; };
    fileSystem_ = dvrFileSystem::open(directory_.file("mirdal.drv"), directory_.path(), storage);
    if (!fileSystem_)
        throw std::runtime_error("the recording store cannot be made");
}

dvrRecordedStore::~dvrRecordedStore() { close(); }

// Resetting an empty pointer does nothing, so close may come before the destructor.
void dvrRecordedStore::close() { fileSystem_.reset(); }

std::string dvrRecordedStore::indexPath() const { return directory_.path() + "/drives/d/capture/index.db"; }

dvrPlaybackStore dvrRecordedStore::store() const {
    dvrPlaybackStore store;
    dvrDriveTable table;
    // The same drive text is parsed again against the directory, which gives the drives the file
    // system uses; the fileSystem pointer is borrowed and goes stale after close.
    table.parse(options_.drives, directory_.path());
    store.drives = table.drives();
    store.indexPath = indexPath();
    store.fileSystem = fileSystem_.get();
    return store;
}

const std::vector<dvrRecordedStore::Frame>& dvrRecordedStore::framesOf(dvrCameraPair camera) const {
    // The static empty vector gives a camera with no frames a reference that stays valid.
    static const std::vector<Frame> none;
    auto found = frames_.find(camera);
    return found == frames_.end() ? none : found->second;
}

std::vector<std::uint8_t> dvrRecordedStore::picture(const Camera& camera, std::uint64_t number) {
    dvrXecapPictureRenderer::Scene scene;
    scene.width = camera.width;
    scene.height = camera.height;
    scene.input = camera.pair.input;
    scene.moving = true;
    scene.sequence = number;
    char clock[16];
    // Number 3725 gives "01:02:05"; past a day the hour wraps.
    std::snprintf(clock, sizeof clock, "%02u:%02u:%02u", static_cast<unsigned>(number / 3600 % 24),
                  static_cast<unsigned>(number / 60 % 60), static_cast<unsigned>(number % 60));
    scene.clock = clock;
    std::vector<std::uint8_t> bytes;
    dvrXecapPictureRenderer::render(scene, bytes);
    return bytes;
}

dvrRecordedStore::Frame dvrRecordedStore::recordFrame(const Camera& camera, std::int64_t time, int milliseconds,
                                                      bool store) {
    std::unique_ptr<Encoder>& encoder = encoders_[camera.pair];
    // A change of codec or size makes a new encoder, but the picture count carries over, so the
    // rendered sequence and its clock go on.
    if (!encoder || encoder->camera.codec != camera.codec || encoder->camera.width != camera.width ||
        encoder->camera.height != camera.height) {
        const std::uint64_t pictures = encoder ? encoder->pictures : 0;
        encoder = std::make_unique<Encoder>();
        encoder->camera = camera;
        encoder->pictures = pictures;
        encoder->image = std::make_unique<dvrImage>(camera.width, camera.height, dvrImage::formatUYVY, 2);
        encoder->codec = dvrCodec::create(camera.codec, encoder->image.get(), dvrCodec::modeEncoder, camera.keyInterval);
        // create may return null, and open must succeed before compress.
        if (!encoder->codec || !encoder->codec->open())
            throw std::runtime_error("no encoder for " + camera.codec);
    }
    const std::vector<std::uint8_t> bytes = picture(camera, encoder->pictures);
    // The rendered bytes are copied as they are into the capture buffer.
    std::memcpy(encoder->image->captureBuffer(), bytes.data(), bytes.size());
    if (!encoder->codec->compress())
        throw std::runtime_error("the picture does not compress");
    dvrImage& image = *encoder->image;
    // The codec decides by its key interval whether this picture is a key frame; the frame keeps
    // the picture number from before the count rises.
    Frame frame{time, milliseconds, image.isKeyFrame(), encoder->pictures};
    ++encoder->pictures;
    // With store false the picture is still encoded and counted, so the codec's key frame sequence
    // moves on without a stored frame.
    if (store)
        this->store(camera, frame, image.compressedBuffer(), image.compressedSize());
    return frame;
}

void dvrRecordedStore::recordData(const Camera& camera, std::int64_t time, int milliseconds, bool keyFrame,
                                  const std::vector<std::uint8_t>& data) {
    // The picture number of ready-made data is the count of frames already stored for that camera.
    store(camera, {time, milliseconds, keyFrame, framesOf(camera.pair).size()}, data.data(), data.size());
}

void dvrRecordedStore::recordStream(const Camera& camera, std::int64_t firstSecond, int framesPerSecond,
                                    const std::vector<dvrTestH264Frame>& frames) {
    // At 25 frames per second the step is 40, and frame 27 goes to firstSecond + 1 at 80 ms.
    const int step = 1000 / framesPerSecond;
    for (std::size_t frame = 0; frame < frames.size(); ++frame) {
        const int number = static_cast<int>(frame);
        recordData(camera, firstSecond + number / framesPerSecond, number % framesPerSecond * step,
                   frames[frame].keyFrame, frames[frame].bytes);
    }
}

void dvrRecordedStore::store(const Camera& camera, const Frame& frame, const std::uint8_t* data, std::size_t size) {
    dvrFrameRecord record;
    record.compressedSize = static_cast<std::uint32_t>(size);
    record.width = static_cast<std::uint32_t>(camera.width);
    record.height = static_cast<std::uint32_t>(camera.height);
    record.keyFrame = frame.keyFrame ? 1 : 0;
    record.code = dvrFrameRecord::codeOf(camera.codec);
    record.seconds = static_cast<std::uint32_t>(frame.time);
    record.milliseconds = static_cast<std::uint32_t>(frame.milliseconds);
    record.boardId = static_cast<std::uint32_t>(camera.pair.device);
    record.input = static_cast<std::uint32_t>(camera.pair.input);
    // addFrame is retried every 2 ms until it takes the frame, so this call blocks until then.
    while (!fileSystem_->addFrame(record, data, size))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // A frame is listed only after the file system has taken it.
    frames_[camera.pair].push_back(frame);
}

void dvrRecordedStore::record(const std::vector<Camera>& cameras, std::int64_t firstSecond, int seconds,
                              int framesPerSecond) {
    const int step = 1000 / framesPerSecond;
    // Cameras are the innermost loop, so every camera's frame for one moment is stored before the
    // next moment; at 10 per second the times are 0, 100, … 900 ms of each second.
    for (int second = 0; second < seconds; ++second)
        for (int frame = 0; frame < framesPerSecond; ++frame)
            for (const Camera& camera : cameras)
                recordFrame(camera, firstSecond + second, frame * step);
}
