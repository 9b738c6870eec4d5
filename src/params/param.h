// Sample-accurate automated value: a sorted list of timed events on the engine clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaphon {

// A set-target this many time constants past its start reports its target exactly
// (the remaining distance is below 2e-22 of where it began).
inline constexpr double kSettledTaus = 50.0;

enum class EventKind : std::uint64_t { SetValue = 0, LinearRamp = 1, SetTarget = 2 };

struct ParamEvent {
    EventKind kind = EventKind::SetValue;
    double value = 0.0;
    double tau = 0.0;   // seconds; SetTarget only, <= 0 jumps
    double time = 0.0;  // seconds on the engine clock
};

// Times are seconds on the engine clock (frames / sample rate). `eval` may be
// called at any time; `value_at` is the audio path and needs increasing times.
// The event list is reserved at construction; with `value_at` running, passed
// events are compacted away so steady play never allocates.
class Param {
public:
    static constexpr std::size_t kDefaultCapacity = 64;

    explicit Param(double initial = 0.0, std::size_t capacity = kDefaultCapacity);

    // Forget every event and start over from `initial`, keeping the reserved
    // storage: voices are re-used in place on the audio thread.
    void reset(double initial) noexcept;

    void set_value_at(double value, double time) noexcept;
    void set_target_at(double value, double time, double tau) noexcept;
    void linear_ramp_to(double value, double time) noexcept;
    void cancel_and_hold(double time) noexcept;
    // Drop every event at or after `time`, keeping the past as it was (a note start
    // replacing a curve that was scheduled ahead).
    void drop_from(double time) noexcept;

    double eval(double time) const noexcept;
    double value_at(double time) noexcept;  // audio thread

    // As value_at, without a search, when every event has passed and the last one holds still
    // (no ramp or set-target under way): then the value stays the same for any later time too.
    // False (nothing read) otherwise. audio thread
    bool held_at(double time, double& value) noexcept {
        if (dirty_ || cursor_ != events_.size() || cursor_ > kCompactAfter) return false;
        if (cursor_ > 0) {
            const ParamEvent& last = events_[cursor_ - 1];
            if (last.kind == EventKind::SetTarget && last.tau > 0.0) return false;
            value = last.value;
        } else {
            value = base_value_;
        }
        if (time > latest_) latest_ = time;
        return true;
    }

    double default_value() const noexcept { return default_; }
    const std::vector<ParamEvent>& events() const noexcept { return events_; }
    std::size_t cursor() const noexcept { return cursor_; }
    double base_time() const noexcept { return base_time_; }
    double base_value() const noexcept { return base_value_; }

private:
    static constexpr std::size_t kCompactAfter = 12;  // passed events kept before value_at compacts

    void insert_sorted(const ParamEvent& event) noexcept;
    void make_room() noexcept;
    void seek(double time) noexcept;
    static bool supersedes(const ParamEvent& prev, const ParamEvent& next) noexcept;  // moves the cursor past every event at or before `time`
    void compact() noexcept;
    // Value of the segment that begins at event i, given the value entering it.
    static double start_value(const ParamEvent& event, double entering) noexcept;
    // Value entering the event after `prev`, whose own start value is prev_start.
    static double value_entering_next(const ParamEvent& prev, double prev_start, double next_time) noexcept;
    double value_from(std::size_t passed, double passed_start, double time) const noexcept;

    std::vector<ParamEvent> events_;
    double default_;
    double base_time_;
    double base_value_;
    std::size_t cursor_ = 0;
    double cursor_value_;
    double latest_ = 0.0;
    bool dirty_ = false;
};

}  // namespace tessaphon
