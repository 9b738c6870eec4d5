// External MIDI clock: tempo measurement and smoothing.
#include "midi_in/clock_in.h"

#include <algorithm>
#include <cmath>

namespace tessaphon::midi {

std::optional<Transport> transport_of(std::span<const unsigned char> m) noexcept {
    if (m.size() != 1) return std::nullopt;
    switch (m[0]) {
    case 0xFA: return Transport::Start;
    case 0xFB: return Transport::Continue;
    case 0xFC: return Transport::Stop;
    default: return std::nullopt;
    }
}

double ClockFollower::tick(double time_s) noexcept {
    if (!std::isfinite(time_s)) return bpm_;
    constexpr std::size_t kRing = kClocksPerBeat + 1;
    if (count_ > 0) {
        const double last = times_[(next_ + kRing - 1) % kRing];
        // A long gap or time running backwards: the sender stopped or jumped; measure afresh.
        if (time_s - last > 1.0 || time_s < last) reset();
    }
    times_[next_] = time_s;
    next_ = (next_ + 1) % kRing;
    count_ = std::min(count_ + 1, kRing);
    // Tempo over the last `spans` tick intervals.
    auto tempo_over = [&](std::size_t spans) {
        const double first = times_[(next_ + kRing - 1 - spans) % kRing];
        const double span_s = time_s - first;
        return span_s > 0.0 ? std::clamp(60.0 * static_cast<double>(spans) / (kClocksPerBeat * span_s), kClockMinBpm,
                                         kClockMaxBpm)
                            : 0.0;
    };
    const std::size_t spans = count_ - 1;
    if (spans < kClocksPerBeat / 6) return bpm_;
    constexpr std::size_t kShort = kClocksPerBeat / 2;
    if (bpm_ > 0.0 && spans >= kShort) {
        // A step in tempo: the last half beat alone disagrees by more than 8 %; the older ticks
        // are dropped so the new tempo is not averaged with the old one.
        const double recent = tempo_over(kShort);
        if (recent > 0.0 && std::fabs(recent - bpm_) > 0.08 * bpm_) {
            count_ = kShort + 1;
            bpm_ = recent;
            return bpm_;
        }
    }
    const double raw = tempo_over(spans);
    if (raw <= 0.0) return bpm_;
    // One-pole over about one beat of ticks; the first measurement is taken as it is.
    bpm_ = bpm_ <= 0.0 ? raw : bpm_ + (raw - bpm_) / kClocksPerBeat;
    return bpm_;
}

}  // namespace tessaphon::midi
