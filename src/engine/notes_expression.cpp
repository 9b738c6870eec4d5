// Tuning changes and per-note expression (MPE): what reaches each voice. Audio thread throughout.
#include <algorithm>
#include <cmath>

#include "clock/retune.h"
#include "engine/engine.h"

namespace tessaphon {

namespace {

// Full-depth reach of each destination: an index of 12 radians (the index envelope's peak),
// the whole AM depth, four octaves of cutoff, and the level from silent to full (pressure) or
// half to one and a half (slide, which rests in the middle).
constexpr double kIndexRadians = 12.0;
constexpr double kAmDepth = 0.5;
constexpr double kCutoffCents = 4800.0;

void add_routed(VoiceExpression& e, const Engine::ExprRouting& r, double value, bool unipolar) noexcept {
    const double d = std::clamp(r.depth, 0.0, 1.0);
    switch (r.dest) {
    case ExprDest::Index: e.target[VoiceExpression::kIndex] += d * value * kIndexRadians; break;
    case ExprDest::AmDepth: e.target[VoiceExpression::kAmDepth] += d * value * kAmDepth; break;
    case ExprDest::Cutoff: e.target[VoiceExpression::kCutoffCents] += d * value * kCutoffCents; break;
    case ExprDest::Level:
        e.target[VoiceExpression::kLevel] += unipolar ? -d * (1.0 - value) : d * value * 0.5;
        break;
    }
}

bool live(const Voice& v, double t) noexcept { return !v.released_by(t); }

}  // namespace

void Engine::set_tuning(const TuningTable& table) noexcept { tuning = table; }

void Engine::retune_key(std::uint8_t key, double hz) noexcept {
    if (!tuning.set_key(key, hz)) return;
    const double t = now();
    // Real-time change: the key's sounding notes move with it, over a few milliseconds.
    for (std::size_t i = 0; i < voice_count_; ++i) {
        Voice& v = voice(i);
        if (live(v, t) && std::lround(v.note) == key) retune_voice(v, params, v.note, hz, t, 0.005);
    }
}

void Engine::aim_expression(Voice& v) noexcept {
    const long k = std::lround(v.note);
    const KeyExpression own = k >= 0 && k < 128 ? key_expr[static_cast<std::size_t>(k)] : KeyExpression{};
    v.expr.target.fill(0.0);
    v.expr.target[VoiceExpression::kPitchCents] = own.bend * 100.0;
    const double pressure = std::clamp(own.pressure + master_expr.pressure, 0.0, 1.0);
    const double slide = std::clamp(own.slide + master_expr.slide, -1.0, 1.0);
    // A route to level always acts (pressure 0 is quiet); others only when the source moved.
    if (pressure > 0.0 || pressure_route.dest == ExprDest::Level) add_routed(v.expr, pressure_route, pressure, true);
    if (slide != 0.0) add_routed(v.expr, slide_route, slide, false);
}

void Engine::note_expression(std::uint8_t key, ExprSource source, double value) noexcept {
    if (!std::isfinite(value)) return;
    KeyExpression& state = key == kAllNotes ? master_expr : key_expr[key & 127];
    switch (source) {
    case ExprSource::Bend: state.bend = std::clamp(value, -96.0, 96.0); break;
    case ExprSource::Pressure: state.pressure = std::clamp(value, 0.0, 1.0); break;
    case ExprSource::Slide: state.slide = std::clamp(value, -1.0, 1.0); break;
    }
    aim_sounding(key);
}

void Engine::aim_sounding(std::uint8_t key) noexcept {
    const double t = now();
    for (std::size_t i = 0; i < voice_count_; ++i) {
        Voice& v = voice(i);
        // A note in its release keeps the expression it had: its channel may already play another.
        if (!live(v, t)) continue;
        if (key == kAllNotes || std::lround(v.note) == key) aim_expression(v);
    }
}

void Engine::reset_expression() noexcept {
    key_expr.fill(KeyExpression{});
    master_expr = KeyExpression{};
    aim_sounding(kAllNotes);
}

void Engine::route_expression(ExprSource source, ExprDest dest, double depth) noexcept {
    if (source == ExprSource::Bend || !std::isfinite(depth)) return;
    ExprRouting& r = source == ExprSource::Pressure ? pressure_route : slide_route;
    r = {dest, std::clamp(depth, 0.0, 1.0)};
    aim_sounding(kAllNotes);
}

}  // namespace tessaphon
