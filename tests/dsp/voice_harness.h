// Test helpers for the voice: hand-built routings, block rendering and signal measurements.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <numbers>
#include <utility>
#include <vector>

#include "dsp/voice/voice.h"
#include "graph/compiled_graph.h"

namespace tessaphon::testing {

struct Loop {
    int head;
    int tail;
    int depth;
};

// order: active operators, modulators first; edges: (source, target).
inline CompiledGraph make_graph(std::initializer_list<int> order, std::initializer_list<int> carriers,
                                std::initializer_list<std::pair<int, int>> edges,
                                std::initializer_list<Loop> loops = {}) {
    CompiledGraph g;
    std::size_t i = 0;
    std::array<bool, 7> listed{};
    for (int e : order) {
        g.eval_order[i++] = static_cast<std::uint8_t>(e);
        g.is_active[e] = true;
        listed[e] = true;
    }
    for (int e = 1; e <= 6 && i < 6; ++e)
        if (!listed[e]) g.eval_order[i++] = static_cast<std::uint8_t>(e);
    for (int c : carriers) g.is_carrier[c] = true;
    for (auto [src, dst] : edges) {
        g.mod_src[dst][g.mod_count[dst]++] = static_cast<std::uint8_t>(src);
        g.is_modulator[src] = true;
    }
    for (const Loop& l : loops) {
        g.loop_head[g.loop_count] = static_cast<std::uint8_t>(l.head);
        g.loop_tail[g.loop_count] = static_cast<std::uint8_t>(l.tail);
        g.loop_depth[g.loop_count] = static_cast<std::int8_t>(l.depth);
        ++g.loop_count;
    }
    return g;
}

// The sample rate the voice tests run at.
inline constexpr double kVoiceTestSr = 48000.0;

// One carrier (operator 1) at full level playing `freq`, no glide, nothing else active.
inline VoiceConfig single_carrier(double freq, std::uint8_t wave = kWaveSine) {
    VoiceConfig c;
    c.sr = kVoiceTestSr;
    c.freq = c.glide_from = freq;
    c.graph = make_graph({1}, {1}, {});
    c.level[0] = 100.0;
    c.carrier_wave = wave;
    return c;
}

// A voice with the AM stage neutral (gain exactly 1) and the amplitude at 1.
inline void make_plain(Voice& v) {
    v.am_depth.reset(0.0);
    v.am_offset.reset(1.0);
    v.amp.reset(1.0);
}

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};

// Renders `frames` frames from time t0 in blocks of `block` with constant lanes
// (lfo1, lfo2, pitch cents, mod A, mod B).
inline Stereo render(Voice& v, std::size_t frames, std::size_t block = 128, double t0 = 0.0,
                     std::array<float, 5> lanes = {}) {
    Stereo out{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
    std::array<std::array<float, 1>, 5> lane{};
    for (int l = 0; l < 5; ++l) lane[l][0] = lanes[l];
    for (std::size_t pos = 0; pos < frames; pos += block) {
        const std::size_t n = std::min(block, frames - pos);
        v.render(std::span<float>(out.left).subspan(pos, n), std::span<float>(out.right).subspan(pos, n), lane[0],
                 lane[1], lane[2], lane[3], lane[4], t0 + static_cast<double>(pos) / v.sr);
    }
    return out;
}

// As render, with every lane given frame by frame (a run of equal values) instead of as one value.
inline Stereo render_frames(Voice& v, std::size_t frames, std::array<float, 5> lanes) {
    constexpr std::size_t kBlock = 128;
    Stereo out{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
    std::array<std::array<float, kBlock>, 5> lane{};
    for (int l = 0; l < 5; ++l) lane[l].fill(lanes[l]);
    for (std::size_t pos = 0; pos < frames; pos += kBlock) {
        const std::size_t n = std::min(kBlock, frames - pos);
        auto run = [&](int l) { return std::span<const float>(lane[l].data(), n); };
        v.render(std::span<float>(out.left).subspan(pos, n), std::span<float>(out.right).subspan(pos, n), run(0),
                 run(1), run(2), run(3), run(4), static_cast<double>(pos) / v.sr);
    }
    return out;
}

// Amplitude of the component at freq_hz (Hann window; exact for whole-cycle windows).
inline double amplitude_at(const std::vector<float>& x, std::size_t from, std::size_t count, double freq_hz,
                           double sr) {
    double re = 0.0, im = 0.0, wsum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / count);
        const double a = 2.0 * std::numbers::pi * freq_hz * static_cast<double>(i) / sr;
        re += w * x[from + i] * std::cos(a);
        im -= w * x[from + i] * std::sin(a);
        wsum += w;
    }
    return 2.0 * std::hypot(re, im) / wsum;
}

// Frequency from rising zero crossings (linear interpolation), first to last.
inline double measured_pitch(const std::vector<float>& x, std::size_t from, double sr) {
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (std::size_t i = from + 1; i < x.size(); ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            const double t = (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0.0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return (crossings - 1) * sr / (last - first);
}

// |H(e^jw)| of one second-order section (Biquad or Svf) at freq_hz, from its coefficients.
template <class Filter>
double biquad_gain(const Filter& b, double freq_hz, double sr) {
    const double w = 2.0 * std::numbers::pi * freq_hz / sr;
    const double c1 = std::cos(w), s1 = std::sin(w), c2 = std::cos(2 * w), s2 = std::sin(2 * w);
    const double nr = b.b0() + b.b1() * c1 + b.b2() * c2, ni = -(b.b1() * s1 + b.b2() * s2);
    const double dr = 1.0 + b.a1() * c1 + b.a2() * c2, di = -(b.a1() * s1 + b.a2() * s2);
    return std::hypot(nr, ni) / std::hypot(dr, di);
}

}  // namespace tessaphon::testing
