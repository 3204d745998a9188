/*
 * Builds test clips with ffmpeg and runs the Python RTSP server script as a child process that
 * serves one of them. makeClip is static and caches each clip under a file name that spells out
 * all of its settings. start spawns the script, reads the port it prints on a pipe and keeps the
 * child's pid. silence pauses or resumes that child, and stop or the destructor ends it and reaps
 * it. One child runs at a time per object.
 */
#include "tests/support/cameras/dvrRtspTestServer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/core/dvrShellCommand.h"

extern char** environ;

namespace {

constexpr const char* python = "/usr/bin/python3";

std::string serverScript() {
    return std::string(MIRDAL_SOURCE_DIR) + "/tests/support/cameras/mirdal-rtsp-test-server.py";
}

std::string number(double value) {
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

} // namespace

// options_ is declared before port_, so port_ copies the port that was already moved in.
dvrRtspTestServer::dvrRtspTestServer(Options options) : options_(std::move(options)), port_(options_.port) {}

dvrRtspTestServer::~dvrRtspTestServer() {
    stop();
}

// The probe runs once per process and its answer is kept in a function-local static.
bool dvrRtspTestServer::available() {
    static const bool here =
        hasProgram("ffmpeg") &&
        runShellCommand(std::string(python) +
                        " -c \"import gi; gi.require_version('GstRtspServer', '1.0'); "
                        "from gi.repository import GstRtspServer\"")
                .first == 0;
    return here;
}

std::string dvrRtspTestServer::makeClip(const Clip& clip, const std::string& directory) {
    // The default Clip gives "h264-320x240-3s-25-25-q-testsrc2.mkv". Any setting that changes the
    // output also changes the name, so an existing file can be reused.
    std::string name = clip.codec + "-" + std::to_string(clip.width) + "x" + std::to_string(clip.height) + "-" +
                       number(clip.seconds) + "s-" + std::to_string(clip.rate) + "-" +
                       std::to_string(clip.keyInterval) + "-" + (clip.bitrate.empty() ? "q" : clip.bitrate) + "-" +
                       clip.pattern + (clip.bFrames ? "-b" : "") +
                       (clip.qp >= 0 ? "-qp" + std::to_string(clip.qp) : "") +
                       (clip.laterSize.empty() ? "" : "-then-" + clip.laterSize) + ".mkv";
    std::string path = directory + "/" + name;
    struct stat existing{};
    // Only a file that is present and not empty counts as already made.
    if (::stat(path.c_str(), &existing) == 0 && existing.st_size > 0)
        return path;
    std::string encoder = clip.codec == "h265" ? "libx265 -x265-params log-level=none" : "libx264";
    if (clip.qp >= 0)
        encoder += " -qp " + std::to_string(clip.qp);
    // The bitrate, maxrate and bufsize all take the same value, so the rate is held near that
    // value. When bitrate is empty, no rate options are passed.
    std::string rate = clip.bitrate.empty() ? std::string() : " -b:v " + clip.bitrate + " -maxrate " + clip.bitrate +
                                                                   " -bufsize " + clip.bitrate;
    // Setting both -g and -keyint_min to keyInterval places key frames exactly that many frames
    // apart.
    auto encode = [&](const std::string& size, double seconds, const std::string& output) {
        return "ffmpeg -nostdin -v error -y -f lavfi -i " + clip.pattern + "=size=" + size +
               ":rate=" + std::to_string(clip.rate) + " -t " + number(seconds) + " -c:v " + encoder +
               " -preset ultrafast -pix_fmt yuv420p -g " + std::to_string(clip.keyInterval) + " -keyint_min " +
               std::to_string(clip.keyInterval) + " -bf " + (clip.bFrames ? "1" : "0") + rate + " '" + output + "'";
    };
    const std::string size = std::to_string(clip.width) + "x" + std::to_string(clip.height);
    std::string command;
    if (clip.laterSize.empty()) {
        command = encode(size, clip.seconds, path + ".part.mkv");
    } else {
        // Two elementary streams back to back, each with its parameter sets, in one file.
        const std::string format = clip.codec == "h265" ? "hevc" : "h264";
        // Each half lasts seconds / 2 and is encoded to a raw elementary stream. cat joins the two
        // halves. The join is then copied into Matroska with -r given, because a raw stream
        // carries no timing.
        command = encode(size, clip.seconds / 2, path + ".1." + format) + " && " +
                  encode(clip.laterSize, clip.seconds / 2, path + ".2." + format) + " && cat '" + path + ".1." +
                  format + "' '" + path + ".2." + format + "' > '" + path + ".es' && ffmpeg -nostdin -v error -y -r " +
                  std::to_string(clip.rate) + " -f " + format + " -i '" + path + ".es' -c copy '" + path +
                  ".part.mkv'";
    }
    // The encode writes to ".part.mkv" and is renamed only after every step succeeds, so the final
    // path appears only when it is complete.
    command += " && mv '" + path + ".part.mkv' '" + path + "'";
    if (runShellCommand(command).first != 0)
        return std::string();
    return path;
}

bool dvrRtspTestServer::start(const std::string& clipPath) {
    stop();
    // argv points into these strings, so they must stay alive until posix_spawn returns.
    std::vector<std::string> arguments = {python,
                                          serverScript(),
                                          clipPath,
                                          "--codec",
                                          options_.clip.codec,
                                          "--port",
                                          std::to_string(port_),
                                          "--transport",
                                          options_.transport,
                                          "--auth",
                                          options_.auth,
                                          "--user",
                                          options_.user,
                                          "--password",
                                          options_.password,
                                          "--config-interval",
                                          options_.parameterSetsInBand ? "-1" : "0"};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int pipeEnds[2];
    // With O_CLOEXEC the child does not inherit the read end. The dup2 onto descriptor 1 gives the
    // child a copy without that flag.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int spawned = posix_spawn(&pid_, python, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        pid_ = -1;
        ::close(pipeEnds[0]);
        return false;
    }
    // The script says "port N" once it listens.
    std::string said;
    // Reading stops at the first newline, after 20 seconds, or at 256 bytes. Each poll waits at
    // most 100 ms, so the deadline is checked between waits.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (said.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end && said.size() < 256) {
        pollfd wait{pipeEnds[0], POLLIN, 0};
        if (::poll(&wait, 1, 100) <= 0)
            continue;
        char bytes[64];
        ssize_t got = ::read(pipeEnds[0], bytes, sizeof bytes);
        if (got <= 0)
            break;
        said.append(bytes, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    if (said.rfind("port ", 0) != 0) {
        stop();
        return false;
    }
    // Example: "port 8554\n" gives 8554; stoi stops at the newline.
    port_ = std::stoi(said.substr(5));
    return port_ > 0;
}

void dvrRtspTestServer::silence(bool on) {
    // SIGSTOP freezes the process but leaves its sockets open; SIGCONT resumes it.
    if (pid_ > 0)
        ::kill(pid_, on ? SIGSTOP : SIGCONT);
}

void dvrRtspTestServer::stop() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    ::kill(pid_, SIGCONT);
    int status = 0;
    // Polls up to 300 times, 10 ms apart, which is about 3 seconds. After that it sends SIGKILL
    // and waits without a limit, so the child is always reaped.
    for (int step = 0; step < 300; ++step) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        ::usleep(10000);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string dvrRtspTestServer::url() const {
    return "rtsp://127.0.0.1:" + std::to_string(port_) + "/cam";
}
