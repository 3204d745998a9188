#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class dvrNetwork;

// One answer on its way to the client: its head, then its body, either bytes in memory or a
// part of an open file. It goes out as fast as the client takes it and never waits for room, so
// a client that reads slowly, or not at all, holds no thread; the server's poll sends the rest.
class dvrHTTPAnswer {
public:
    using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
    enum class Progress { done, blocked, failed };

    // Nothing to send.
    dvrHTTPAnswer() = default;
    // A whole answer in one text (head and body); the connection closes after it.
    static dvrHTTPAnswer text(std::string whole);
    static dvrHTTPAnswer withBytes(std::string head, Bytes body, bool keepAlive);
    // Takes the open file; size bytes from its start follow the head.
    static dvrHTTPAnswer withFile(std::string head, int descriptor, std::size_t size, bool keepAlive);
    ~dvrHTTPAnswer();
    dvrHTTPAnswer(dvrHTTPAnswer&& other) noexcept;
    dvrHTTPAnswer& operator=(dvrHTTPAnswer&& other) noexcept;
    dvrHTTPAnswer(const dvrHTTPAnswer&) = delete;
    dvrHTTPAnswer& operator=(const dvrHTTPAnswer&) = delete;

    // Sends what the connection takes now: done when everything has gone, blocked when the rest
    // must wait for room, failed when the connection broke (or the file ended early).
    Progress sendSome(dvrNetwork& connection);
    // Whether the connection stays open for the client's next request once this has gone.
    bool keepsConnection() const { return keepAlive_; }

private:
    std::string head_;
    std::size_t headSent_ = 0;
    Bytes body_;
    std::size_t bodySent_ = 0;
    int file_ = -1;
    std::size_t fileSent_ = 0;
    std::size_t fileSize_ = 0;
    bool keepAlive_ = false;
};
