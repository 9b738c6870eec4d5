// Param: insertion, evaluation with a cursor, compaction and cancel-and-hold.
#include "params/param.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaphon {
namespace {

double approach(double target, double start, double elapsed, double tau) noexcept {
    const double taus = elapsed / tau;
    if (taus >= kSettledTaus) return target;
    return target + (start - target) * std::exp(-taus);
}

}  // namespace

Param::Param(double initial, std::size_t capacity)
    : default_(initial),
      base_time_(-std::numeric_limits<double>::infinity()),
      base_value_(initial),
      cursor_value_(initial) {
    events_.reserve(capacity);
}

void Param::reset(double initial) noexcept {
    events_.clear();
    default_ = initial;
    base_time_ = -std::numeric_limits<double>::infinity();
    base_value_ = initial;
    cursor_ = 0;
    cursor_value_ = initial;
    latest_ = 0.0;
    dirty_ = false;
}

double Param::start_value(const ParamEvent& event, double entering) noexcept {
    return event.kind == EventKind::SetTarget ? entering : event.value;
}

double Param::value_entering_next(const ParamEvent& prev, double prev_start, double next_time) noexcept {
    if (prev.kind == EventKind::SetTarget && prev.tau > 0.0)
        return approach(prev.value, prev_start, next_time - prev.time, prev.tau);
    return prev.value;
}

void Param::make_room() noexcept {
    if (events_.size() < events_.capacity()) return;
    // Fold the events already heard (up to the latest time read) into the base before
    // the list would grow, also when writes since that read have left the cursor stale.
    seek(latest_);
    if (cursor_ > 1) compact();
    if (events_.size() < events_.capacity()) return;
    // Still full: everything pending lies beyond the last read, so nobody is listening closely
    // (a value written on the audio thread that no voice reads). Fold the older half into the
    // base rather than grow the list on the audio thread; reads before it become approximate.
    seek(events_[events_.size() / 2].time);
    if (cursor_ > 1) compact();
}

void Param::seek(double x) noexcept {
    if (dirty_) {
        cursor_ = 0;
        cursor_value_ = base_value_;
        dirty_ = false;
    }
    while (cursor_ < events_.size() && events_[cursor_].time <= x) {
        const ParamEvent& e = events_[cursor_];
        const double entering =
            cursor_ > 0 ? value_entering_next(events_[cursor_ - 1], cursor_value_, e.time) : base_value_;
        cursor_value_ = start_value(e, entering);
        ++cursor_;
    }
}

void Param::compact() noexcept {
    const std::size_t drop = cursor_ - 1;
    base_time_ = events_[drop].time;
    base_value_ = cursor_value_;
    events_.erase(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(drop));
    cursor_ = 1;
}

// Whether `next`, at the same time as `prev` and right after it, makes `prev` unheard:
// a set-value overrides whatever came at its time, and a set-target starts from the value
// entering a gliding set-target (that one never gets to move).
bool Param::supersedes(const ParamEvent& prev, const ParamEvent& next) noexcept {
    if (prev.time != next.time) return false;
    if (next.kind == EventKind::SetValue) return prev.kind != EventKind::LinearRamp;
    return next.kind == EventKind::SetTarget && prev.kind == EventKind::SetTarget && prev.tau > 0.0;
}

void Param::insert_sorted(const ParamEvent& event) noexcept {
    std::size_t i = events_.size();
    while (i > 0 && event.time < events_[i - 1].time) --i;
    if (i > 0 && supersedes(events_[i - 1], event)) {
        // A burst of edits at one instant keeps one event instead of filling the list.
        events_[i - 1] = event;
        dirty_ = true;
        return;
    }
    make_room();
    i = events_.size();
    while (i > 0 && event.time < events_[i - 1].time) --i;
    events_.insert(events_.begin() + static_cast<std::ptrdiff_t>(i), event);
    dirty_ = true;
}

void Param::set_value_at(double value, double time) noexcept {
    insert_sorted({EventKind::SetValue, value, 0.0, time});
}

void Param::set_target_at(double value, double time, double tau) noexcept {
    insert_sorted({EventKind::SetTarget, value, tau, time});
}

void Param::linear_ramp_to(double value, double time) noexcept {
    make_room();
    std::size_t i = events_.size();
    while (i > 0 && events_[i - 1].time > time) --i;
    if (i == 0) {
        // Nothing before the ramp: it starts from the value last heard.
        const double heard = eval(latest_);
        base_time_ = std::min(latest_, time);
        base_value_ = heard;
    }
    events_.insert(events_.begin() + static_cast<std::ptrdiff_t>(i), {EventKind::LinearRamp, value, 0.0, time});
    dirty_ = true;
}

double Param::value_from(std::size_t passed, double passed_start, double x) const noexcept {
    if (passed < events_.size() && events_[passed].kind == EventKind::LinearRamp) {
        const ParamEvent& ramp = events_[passed];
        const double ts = passed > 0 ? events_[passed - 1].time : base_time_;
        const double vs = passed_start;
        if (!std::isfinite(ts)) return vs;
        if (ramp.time <= ts) return ramp.value;
        if (x <= ts) return vs;
        return vs + (ramp.value - vs) * (x - ts) / (ramp.time - ts);
    }
    if (passed == 0) return base_value_;
    const ParamEvent& last = events_[passed - 1];
    if (last.kind == EventKind::SetTarget && last.tau > 0.0)
        return approach(last.value, passed_start, x - last.time, last.tau);
    return last.value;
}

double Param::eval(double x) const noexcept {
    std::size_t passed = 0;
    double start = base_value_;
    double entering = base_value_;
    while (passed < events_.size() && events_[passed].time <= x) {
        const ParamEvent& e = events_[passed];
        if (passed > 0) entering = value_entering_next(events_[passed - 1], start, e.time);
        start = start_value(e, entering);
        ++passed;
    }
    return value_from(passed, start, x);
}

double Param::value_at(double x) noexcept {
    if (double held; held_at(x, held)) return held;
    seek(x);
    if (x > latest_) latest_ = x;
    const double result = value_from(cursor_, cursor_value_, x);
    if (cursor_ > kCompactAfter) compact();
    return result;
}

void Param::cancel_and_hold(double x) noexcept {
    const double v = eval(x);
    dirty_ = true;  // truncation may pass the cursor: rescan on the next value_at
    std::size_t kept = 0;
    while (kept < events_.size() && events_[kept].time <= x) ++kept;
    if (kept < events_.size()) {
        const bool cut_ramp = events_[kept].kind == EventKind::LinearRamp;
        events_.resize(kept);
        if (cut_ramp) {
            events_.push_back({EventKind::LinearRamp, v, 0.0, x});
            dirty_ = true;
            return;
        }
    }
    if (!events_.empty() && events_.back().kind == EventKind::SetTarget) {
        make_room();
        events_.push_back({EventKind::SetValue, v, 0.0, x});
    }
    dirty_ = true;
}

void Param::drop_from(double time) noexcept {
    std::size_t keep = 0;
    while (keep < events_.size() && events_[keep].time < time) ++keep;
    if (keep == events_.size()) return;
    events_.resize(keep);
    dirty_ = true;  // the cursor may have passed the dropped events
}

}  // namespace tessaphon
