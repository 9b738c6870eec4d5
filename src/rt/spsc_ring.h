// Single-producer single-consumer ring of trivially copyable values, sized once at construction.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

namespace tessaphon {

// One thread pushes, one other thread pops; neither ever waits or allocates after construction.
// Positions are free-running 64-bit counters (no wrap in practice), so "full" and "empty" are
// told apart without a spare slot and the ring holds exactly `capacity` values.
template <typename T>
class SpscRing {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    explicit SpscRing(std::size_t capacity)
        : capacity_(capacity == 0 ? 1 : capacity), data_(std::make_unique<T[]>(capacity_)) {}

    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    std::size_t capacity() const noexcept { return capacity_; }

    // Producer side.
    std::size_t free_space() const noexcept {
        return capacity_ - static_cast<std::size_t>(write_.load(std::memory_order_relaxed) -
                                                     read_.load(std::memory_order_acquire));
    }
    bool push(T value) noexcept {
        const std::uint64_t w = write_.load(std::memory_order_relaxed);
        if (w - read_.load(std::memory_order_acquire) >= capacity_) return false;
        data_[w % capacity_] = value;
        write_.store(w + 1, std::memory_order_release);
        return true;
    }
    // All of `values` or nothing: keeps stereo frames whole.
    bool push_all(const T* values, std::size_t count) noexcept {
        const std::uint64_t w = write_.load(std::memory_order_relaxed);
        if (capacity_ - (w - read_.load(std::memory_order_acquire)) < count) return false;
        for (std::size_t i = 0; i < count; ++i) data_[(w + i) % capacity_] = values[i];
        write_.store(w + count, std::memory_order_release);
        return true;
    }

    // Consumer side.
    std::size_t size() const noexcept {
        return static_cast<std::size_t>(write_.load(std::memory_order_acquire) -
                                        read_.load(std::memory_order_relaxed));
    }
    bool pop(T& out) noexcept {
        const std::uint64_t r = read_.load(std::memory_order_relaxed);
        if (write_.load(std::memory_order_acquire) == r) return false;
        out = data_[r % capacity_];
        read_.store(r + 1, std::memory_order_release);
        return true;
    }
    // Pops up to `count` values into `out`; returns how many were taken.
    std::size_t pop_into(T* out, std::size_t count) noexcept {
        const std::uint64_t r = read_.load(std::memory_order_relaxed);
        const std::uint64_t avail = write_.load(std::memory_order_acquire) - r;
        const std::size_t n = avail < count ? static_cast<std::size_t>(avail) : count;
        for (std::size_t i = 0; i < n; ++i) out[i] = data_[(r + i) % capacity_];
        read_.store(r + n, std::memory_order_release);
        return n;
    }
    // Drops up to `count` of the oldest values; returns how many were dropped.
    std::size_t discard(std::size_t count) noexcept {
        const std::uint64_t r = read_.load(std::memory_order_relaxed);
        const std::uint64_t avail = write_.load(std::memory_order_acquire) - r;
        const std::size_t n = avail < count ? static_cast<std::size_t>(avail) : count;
        read_.store(r + n, std::memory_order_release);
        return n;
    }

private:
    static constexpr std::size_t kLine = 64;
    const std::size_t capacity_;
    std::unique_ptr<T[]> data_;
    alignas(kLine) std::atomic<std::uint64_t> write_{0};
    alignas(kLine) std::atomic<std::uint64_t> read_{0};
};

}  // namespace tessaphon
