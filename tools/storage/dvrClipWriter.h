#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVStream;

// A video file written with libavformat from compressed frames as they are stored, without
// decoding them: one video stream, presentation times in milliseconds from the frames' own times.
// The file is written under a temporary name beside the final one and renamed only when it is
// complete, so the final name never holds half a clip.
class dvrClipWriter {
public:
    enum class Container { none, mp4, matroska };

    // The container a file name asks for (".mp4", ".mkv"), none for other names.
    static Container containerOf(const std::string& path);
    // Whether frames of the codec go into the container; the reason when not.
    static bool accepts(Container container, const std::string& codec, std::string& reason);
    // The stream headers in front of a key frame's first picture (MPEG-1, -2 and -4), which
    // containers keep as the stream's set-up; empty for other codecs.
    static std::vector<std::uint8_t> streamHeaders(const std::string& codec, const std::uint8_t* data, std::size_t size);

    dvrClipWriter() = default;
    // Removes the temporary file of a clip that was not finished.
    ~dvrClipWriter();
    dvrClipWriter(const dvrClipWriter&) = delete;
    dvrClipWriter& operator=(const dvrClipWriter&) = delete;

    // extradata: the codec's set-up (streamHeaders, or Theora's header packets).
    bool open(const std::string& path, const std::string& codec, int width, int height,
              const std::vector<std::uint8_t>& extradata, std::string& reason);
    // One frame at milliseconds from the clip's start (later than the frame before).
    bool write(const std::uint8_t* data, std::size_t size, std::int64_t milliseconds, bool keyFrame,
               std::string& reason);
    // Writes the end of the file and gives it its final name.
    bool finish(std::string& reason);

    std::uint64_t framesWritten() const { return frames_; }

private:
    bool writeHeld(std::int64_t duration, std::string& reason);
    void close();

    AVFormatContext* context_ = nullptr;
    AVStream* stream_ = nullptr;
    std::string path_;
    std::string temporary_;
    bool finished_ = false;
    // Each frame waits for the next, which tells its duration.
    std::vector<std::uint8_t> held_;
    std::int64_t heldTime_ = 0;
    bool heldKey_ = false;
    bool holding_ = false;
    std::int64_t lastDuration_ = 40;
    std::uint64_t frames_ = 0;
};
