// The silence rule of the device watch: an output whose callbacks stop after they had been
// flowing is lost. A stream that has not yet started flowing is never called silent: a fresh
// PulseAudio null sink takes its first dozen buffers at once and then stalls for up to two
// seconds before it runs, and a reopened stream does the same.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace tessaphon::audio_io {

class SilenceWatch {
public:
    // Callbacks flowing for this long arm the rule.
    static constexpr std::int64_t kArmNs = 1'000'000'000;
    // No callback for this long (or four buffer periods, when longer) after that is a loss.
    static constexpr std::int64_t kSilenceNs = 1'000'000'000;
    // A pause longer than this (or three buffer periods) ends a flow.
    static constexpr std::int64_t kGapNs = 250'000'000;
    // The window checks several times a second; a longer pause between checks means the whole
    // process stood still (a suspended machine, a debugger), and the callbacks get kSilenceNs
    // from then on to resume.
    static constexpr std::int64_t kCheckPauseNs = 500'000'000;

    // Window thread, before the stream starts: `period_ns` is one buffer's duration.
    void reset(std::int64_t period_ns) noexcept {
        gap_ns_ = std::max(kGapNs, 3 * period_ns);
        silence_ns_ = std::max(kSilenceNs, 4 * period_ns);
        last_callback_ns_.store(0, std::memory_order_relaxed);
        flow_since_ns_.store(0, std::memory_order_relaxed);
        last_check_ns_ = 0;
        watch_since_ns_ = 0;
    }

    // Audio thread, at every callback that plays: two relaxed stores, nothing else.
    void on_callback(std::int64_t now_ns) noexcept {
        const std::int64_t last = last_callback_ns_.load(std::memory_order_relaxed);
        if (last == 0 || now_ns - last > gap_ns_) flow_since_ns_.store(now_ns, std::memory_order_relaxed);
        last_callback_ns_.store(now_ns, std::memory_order_relaxed);
    }

    // Window thread, at every check: true when the callbacks stopped after flowing for kArmNs.
    bool silent(std::int64_t now_ns) noexcept {
        if (last_check_ns_ == 0 || now_ns - last_check_ns_ > kCheckPauseNs) watch_since_ns_ = now_ns;
        last_check_ns_ = now_ns;
        // Last callback first: a flow that restarts between the two loads reads as not armed.
        const std::int64_t last = last_callback_ns_.load(std::memory_order_relaxed);
        const std::int64_t since = flow_since_ns_.load(std::memory_order_relaxed);
        const bool armed = last != 0 && last - since >= kArmNs;
        return armed && now_ns - std::max(last, watch_since_ns_) > silence_ns_;
    }

private:
    std::atomic<std::int64_t> last_callback_ns_{0};  // steady clock; 0 before the first callback
    std::atomic<std::int64_t> flow_since_ns_{0};     // start of the flow the last callback belongs to
    std::int64_t gap_ns_ = kGapNs;
    std::int64_t silence_ns_ = kSilenceNs;
    std::int64_t last_check_ns_ = 0;   // window thread only
    std::int64_t watch_since_ns_ = 0;  // window thread only
};

}  // namespace tessaphon::audio_io
