// Lock-free triple buffer: one writer publishes whole values, one reader takes the newest.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace tessaphon {

// Three slots: the writer owns one (back), the reader owns one (front) and the third (middle)
// is exchanged atomically. The middle index carries a "fresh" bit so the reader knows whether
// a newer value arrived since its last take. Neither side ever waits; a writer that publishes
// faster than the reader reads simply replaces the unread value (newest wins).
template <typename T>
class TripleBuffer {
public:
    TripleBuffer() = default;
    explicit TripleBuffer(const T& initial) { slots_.fill(initial); }

    TripleBuffer(const TripleBuffer&) = delete;
    TripleBuffer& operator=(const TripleBuffer&) = delete;

    // Writer side: fill the slot returned here, then publish it.
    T& write_slot() noexcept { return slots_[back_]; }
    void publish() noexcept {
        const std::uint8_t prev = middle_.exchange(static_cast<std::uint8_t>(back_ | kFresh), std::memory_order_acq_rel);
        back_ = prev & kIndexMask;
    }
    void publish(const T& value) noexcept {
        write_slot() = value;
        publish();
    }

    // Reader side: take the newest published value if there is one; true when it changed.
    bool update() noexcept {
        if ((middle_.load(std::memory_order_relaxed) & kFresh) == 0) return false;
        const std::uint8_t prev = middle_.exchange(front_, std::memory_order_acq_rel);
        front_ = prev & kIndexMask;
        return true;
    }
    // The value taken by the last update() (the initial value before any).
    const T& read() const noexcept { return slots_[front_]; }

private:
    static constexpr std::uint8_t kFresh = 0x4;
    static constexpr std::uint8_t kIndexMask = 0x3;

    std::array<T, 3> slots_{};
    // Each index on its own cache line so the two threads do not bounce one line between cores.
    alignas(64) std::uint8_t back_ = 0;                // writer thread only
    alignas(64) std::atomic<std::uint8_t> middle_{1};  // shared
    alignas(64) std::uint8_t front_ = 2;               // reader thread only
};

}  // namespace tessaphon
