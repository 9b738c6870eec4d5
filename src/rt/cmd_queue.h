// The command queue to the engine (bounded, lock-free, many producers) and its return path for payloads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <boost/lockfree/queue.hpp>

#include "engine/cmd.h"

namespace tessaphon {

class CmdQueue {
public:
    static constexpr std::size_t kCapacity = 1024;
    static constexpr std::size_t kReturnCapacity = 1024;

    CmdQueue() = default;
    CmdQueue(const CmdQueue&) = delete;
    CmdQueue& operator=(const CmdQueue&) = delete;
    ~CmdQueue() { collect(); Cmd c; while (queue_.pop(c)) c.free_payload(); }

    // Any thread. False when full; the payload then stays with the caller.
    bool push(const Cmd& cmd) noexcept { return queue_.bounded_push(cmd); }
    // Pushes or, when full, frees the payload at once: the usual sender call.
    bool send(Cmd cmd) noexcept {
        if (queue_.bounded_push(cmd)) return true;
        cmd.free_payload();
        return false;
    }

    bool pop(Cmd& cmd) noexcept { return queue_.pop(cmd); }  // audio thread

    // Audio thread: hands a used payload back for freeing elsewhere. When the
    // return path is full it frees here, and counts that.
    void give_back(Cmd cmd) noexcept {
        if (cmd.text == nullptr && cmd.patch == nullptr && cmd.tuning == nullptr) return;
        if (!returns_.bounded_push(cmd)) {
            cmd.free_payload();
            audio_frees_.fetch_add(1, std::memory_order_relaxed);
        }
    }

    // Sending thread (window): frees the payloads the engine is done with.
    std::size_t collect() noexcept {
        std::size_t n = 0;
        Cmd c;
        while (returns_.pop(c)) { c.free_payload(); ++n; }
        return n;
    }

    // Payloads the audio thread had to free itself because the return path was full.
    std::uint64_t audio_frees() const noexcept { return audio_frees_.load(std::memory_order_relaxed); }

private:
    boost::lockfree::queue<Cmd, boost::lockfree::capacity<kCapacity>> queue_;
    boost::lockfree::queue<Cmd, boost::lockfree::capacity<kReturnCapacity>> returns_;
    std::atomic<std::uint64_t> audio_frees_{0};
};

}  // namespace tessaphon
