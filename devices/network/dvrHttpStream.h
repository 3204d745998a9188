#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// One libcurl session that reads an HTTP answer as it arrives: a camera's endless stream, or a
// command's answer read up to a bound. http and https only. Credentials travel as HTTP
// authentication only: Basic with the first request, Digest from the first 401 that asks for it
// on (the session remembers). get() runs on one thread at a time; abort() may come from any thread
// and ends a running or the next get() at once, until resume().
class dvrHttpStream {
public:
    struct Request {
        std::string url; // without credentials
        std::string username;
        std::string password;
        std::chrono::milliseconds connectTimeout{10000};
        std::chrono::milliseconds totalTimeout{0}; // 0: none
        // Fails when no byte arrives for this long (0: never).
        std::chrono::milliseconds stallTimeout{10000};
        std::size_t maximumBytes = 0; // of the body; 0: no bound
        // Redirects followed (http and https only; credentials go to no other host).
        long maximumRedirects = 0;
    };

    enum class Result {
        completed, // the whole body arrived (200)
        ended,     // the data handler ended it, or the byte bound was reached
        failed,    // no connection, reset, refused
        timedOut,  // connect, total or stall time-out
        httpError, // an answer other than 200
        aborted,
    };

    // Body bytes of a 200 answer; false ends the transfer.
    using DataHandler = std::function<bool(const std::uint8_t* data, std::size_t size)>;

    dvrHttpStream();
    ~dvrHttpStream();
    dvrHttpStream(const dvrHttpStream&) = delete;
    dvrHttpStream& operator=(const dvrHttpStream&) = delete;

    // idle, when given, is called about four times a second while the transfer runs.
    Result get(const Request& request, const DataHandler& onData, const std::function<void()>& idle = {});
    long lastStatus() const { return lastStatus_; }
    void abort();
    void resume();
    bool isAborted() const { return aborted_; }

    static const char* describe(Result result);

private:
    static std::size_t receive(char* data, std::size_t size, std::size_t count, void* stream);
    static std::size_t header(char* data, std::size_t size, std::size_t count, void* stream);
    Result transfer(const Request& request, const DataHandler& onData, const std::function<void()>& idle);

    void* easy_ = nullptr;
    void* multi_ = nullptr;
    std::atomic<bool> aborted_{false};
    long lastStatus_ = 0;
    bool useDigest_ = false;
    // State of the running transfer.
    const DataHandler* onData_ = nullptr;
    std::size_t received_ = 0;
    std::size_t maximumBytes_ = 0;
    bool endedByHandler_ = false;
    bool digestAsked_ = false;
};
