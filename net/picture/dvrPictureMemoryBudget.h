#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

// The memory that picture work (frame copies, scaled pictures, encodings, encoded pictures
// still held) may take at once, shared by every thread that makes pictures. Work that does not
// fit waits briefly for others to finish, and is refused when it still does not fit, so that no
// sequence of requests can take more memory than the budget.
class dvrPictureMemoryBudget {
public:
    // A part of the budget, held until the object (or the last owner it was moved to) goes.
    class Reservation {
    public:
        Reservation() = default;
        ~Reservation();
        Reservation(Reservation&& other) noexcept;
        Reservation& operator=(Reservation&& other) noexcept;
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;

        explicit operator bool() const { return budget_ != nullptr; }
        std::size_t bytes() const { return bytes_; }
        // Gives back what is above bytes (never grows).
        void shrinkTo(std::size_t bytes);
        void release();

    private:
        friend class dvrPictureMemoryBudget;
        Reservation(dvrPictureMemoryBudget* budget, std::size_t bytes) : budget_(budget), bytes_(bytes) {}

        dvrPictureMemoryBudget* budget_ = nullptr;
        std::size_t bytes_ = 0;
    };

    explicit dvrPictureMemoryBudget(std::size_t total) : total_(total) {}
    // Every reservation must be gone first.
    ~dvrPictureMemoryBudget() = default;
    dvrPictureMemoryBudget(const dvrPictureMemoryBudget&) = delete;
    dvrPictureMemoryBudget& operator=(const dvrPictureMemoryBudget&) = delete;

    // bytes of the budget, waiting at most longest for them; an empty reservation when they do
    // not become free in time (or are more than the whole budget).
    Reservation reserve(std::size_t bytes, std::chrono::milliseconds longest);

    std::size_t total() const { return total_; }
    std::size_t inUse() const;

private:
    void giveBack(std::size_t bytes);

    const std::size_t total_;
    mutable std::mutex lock_;
    std::condition_variable freed_;
    std::size_t used_ = 0;
};
