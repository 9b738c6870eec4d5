// External MIDI clock: the tempo of a stream of 24-per-quarter-note timing clocks, smoothed, and
// the transport messages (start, continue, stop) that come with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tessaphon::midi {

inline constexpr int kClocksPerBeat = 24;
inline constexpr double kClockMinBpm = 20.0, kClockMaxBpm = 400.0;

enum class Transport : std::uint8_t { Start, Continue, Stop };

// The transport message of one system real-time byte (FA start, FB continue, FC stop), if it is one.
std::optional<Transport> transport_of(std::span<const unsigned char> message) noexcept;
inline bool is_timing_clock(std::span<const unsigned char> m) noexcept { return m.size() == 1 && m[0] == 0xF8; }

// Follows the tempo of clock ticks given with their arrival time. The raw tempo is measured over
// the last beat of ticks (fewer at the start, at least a sixth of a beat), which averages out the
// jitter of single ticks; it is then smoothed with a time constant of about one beat, so the
// tempo glides when the sender ramps, and jumps when the last half beat alone is more than 8 % off.
// A gap of more than a second (the sender stopped its clock) starts the measurement afresh.
// One follower per connection (MIDI thread); nothing allocates.
class ClockFollower {
public:
    // One timing clock at `time_s` (any monotonic clock, seconds). Returns the smoothed tempo in
    // beats per minute once there is one, else 0.
    double tick(double time_s) noexcept;
    double bpm() const noexcept { return bpm_; }
    void reset() noexcept { count_ = 0; bpm_ = 0.0; }

private:
    std::array<double, kClocksPerBeat + 1> times_{};  // ring of the last ticks' times
    std::size_t next_ = 0, count_ = 0;
    double bpm_ = 0.0;
};

}  // namespace tessaphon::midi
