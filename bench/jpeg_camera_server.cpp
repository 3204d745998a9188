// A camera server for recorder benchmarks: serves pre-encoded JPEG pictures of an object moving
// over a textured background on 127.0.0.1, as many cameras as ask. A path ending in ".mjpg" gets a
// multipart stream at the frame rate; any other path gets the still picture of the moment (the
// picture changes at the frame rate, so pollers and streams see the same motion). Still requests
// keep their connection open (HTTP/1.1). Prints "port N" once it listens and serves until killed.
//
// mirdal-jpeg-camera-server WIDTH HEIGHT [FRAMERATE] [PORT]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// The frames form a 50-frame loop; every frame index wraps modulo this.
constexpr int frameCount = 50;
constexpr int jpegQuality = 85;

// Renders one RGB24 picture. The object moves left to right over the loop: left = frame * (width -
// side) / 49, so at 640 x 480 side is 96 and left runs from 0 at frame 0 to 544 at frame 49. It
// also bobs down by (frame % 10) * height / 60, up to 72 rows at height 480.
std::vector<std::uint8_t> render(int width, int height, int frame) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    const int side = std::max(8, height / 5);
    const int left = frame * (width - side) / (frameCount - 1);
    const int top = height / 3 + (frame % 10) * height / 60;
    // A fixed noise pattern, as a real sensor's picture has fine detail everywhere.
    unsigned noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The generator restarts from the same seed on each call, so the grain is identical in
            // every frame and only the object's position changes; (noise >> 16) % 9 - 4 gives a
            // grain of -4 to 4.
            noise = noise * 1103515245u + 12345u;
            const int grain = static_cast<int>((noise >> 16) % 9) - 4;
            std::uint8_t* pixel = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3];
            const bool object = x >= left && x < left + side && y >= top && y < top + side;
            // A checkerboard of 16-pixel tiles adds 18 to every other tile.
            const int tile = ((x / 16 + y / 16) % 2) ? 18 : 0;
            // The red base rises from 50 at the left edge towards 170 at the right; the clamps
            // keep grain and tile within 0 to 255.
            const int base = 50 + 120 * x / width + tile + grain;
            pixel[0] = static_cast<std::uint8_t>(object ? 220 : std::clamp(base, 0, 255));
            pixel[1] = static_cast<std::uint8_t>(object ? 60 : std::clamp(base + 20 * y / height, 0, 255));
            pixel[2] = static_cast<std::uint8_t>(object ? 40 : std::clamp(90 + tile + grain, 0, 255));
        }
    return rgb;
}

std::vector<std::vector<std::uint8_t>> encodeFrames(int width, int height) {
    std::vector<std::vector<std::uint8_t>> frames;
    tjhandle handle = tjInitCompress();
    for (int frame = 0; frame < frameCount; ++frame) {
        std::vector<std::uint8_t> rgb = render(width, height, frame);
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        // 4:2:0 chroma subsampling with a row pitch of width * 3; a failure ends the process,
        // since there would be nothing to serve.
        if (tjCompress2(handle, rgb.data(), width, width * 3, height, TJPF_RGB, &jpeg, &size, TJSAMP_420,
                        jpegQuality, 0) != 0) {
            std::fprintf(stderr, "JPEG compression failed: %s\n", tjGetErrorStr2(handle));
            std::exit(1);
        }
        // The bytes are copied into the vector before tjFree releases TurboJPEG's buffer.
        frames.emplace_back(jpeg, jpeg + size);
        tjFree(jpeg);
    }
    tjDestroy(handle);
    return frames;
}

// Written once in main before any connection is accepted; connection threads only read it.
std::vector<std::vector<std::uint8_t>> frames;
int framerate = 10;

// Every connection derives the index from the same clock, so streams and stills show the same
// frame at a given moment; at framerate 10 the index advances every 100 ms.
std::int64_t frameIndexNow() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count() * framerate / 1000;
}

bool sendAll(int connection, const void* data, std::size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        // send may write only part of the buffer, hence the loop; MSG_NOSIGNAL keeps a closed peer
        // from raising SIGPIPE.
        ssize_t sent = ::send(connection, at, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        at += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

void stream(int connection) {
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=frame\r\n"
                             "Cache-Control: no-cache\r\n\r\n";
    if (!sendAll(connection, head.data(), head.size()))
        return;
    // -1 matches no index, so the first frame is sent at once.
    std::int64_t last = -1;
    while (true) {
        std::int64_t index = frameIndexNow();
        // Polls every 2 ms until the index moves, so no frame is sent twice; a client slower than
        // the frame rate skips frames instead of queueing them.
        if (index == last) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        last = index;
        const std::vector<std::uint8_t>& jpeg = frames[static_cast<std::size_t>(index % frameCount)];
        std::string part = "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg.size()) +
                           "\r\n\r\n";
        // A failed send means the client has gone, which ends the stream.
        if (!sendAll(connection, part.data(), part.size()) || !sendAll(connection, jpeg.data(), jpeg.size()) ||
            !sendAll(connection, "\r\n", 2))
            return;
    }
}

void serve(int connection) {
    std::string request;
    char buffer[4096];
    while (true) {
        // Bytes after one header stay in request, so several requests sent on one connection are
        // answered in order.
        std::size_t end = request.find("\r\n\r\n");
        if (end == std::string::npos) {
            // More than 64 KiB without a blank line ends the connection.
            if (request.size() > 65536)
                break;
            ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        std::string head = request.substr(0, end);
        request.erase(0, end + 4);
        // The path is taken from offset 4, just after "GET ", up to the next space; the method
        // itself is not checked.
        std::size_t pathEnd = head.find(' ', 4);
        std::string path = head.substr(4, pathEnd == std::string::npos ? std::string::npos : pathEnd - 4);
        // Any path containing ".mjpg" streams, and the connection closes when the stream ends.
        if (path.find(".mjpg") != std::string::npos) {
            stream(connection);
            break;
        }
        const std::vector<std::uint8_t>& jpeg = frames[static_cast<std::size_t>(frameIndexNow() % frameCount)];
        std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                             std::to_string(jpeg.size()) + "\r\n\r\n";
        if (!sendAll(connection, answer.data(), answer.size()) || !sendAll(connection, jpeg.data(), jpeg.size()))
            break;
    }
    ::close(connection);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT [FRAMERATE] [PORT]\n", argv[0]);
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    // At least 1 frame a second, so the frame index always advances.
    framerate = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10;
    // Port 0 lets the kernel choose; getsockname below reads back the port actually bound.
    const int wantedPort = argc > 4 ? std::atoi(argv[4]) : 0;
    if (width < 16 || height < 16 || width > 4096 || height > 4096) {
        std::fprintf(stderr, "picture size out of range\n");
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);
    // Every frame is encoded before the socket listens, so the "port" line means the server is
    // ready.
    frames = encodeFrames(width, height);

    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Listens on the loopback only.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(wantedPort));
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 64) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("listen");
        return 1;
    }
    std::size_t average = 0;
    for (const auto& frame : frames)
        average += frame.size();
    // jpeg_bytes is the mean compressed frame size, rounded down.
    std::printf("port %d\njpeg_bytes %zu\n", ntohs(address.sin_port), average / frames.size());
    // Flushed so a parent reading from a pipe sees the port at once.
    std::fflush(stdout);
    while (true) {
        int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0)
            continue;
        ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        // One detached thread per connection; threads are never joined, and the process serves
        // until it is killed.
        std::thread(serve, connection).detach();
    }
}
