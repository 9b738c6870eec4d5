// predict_spectrum: components from the routing, Bessel lines, AM sidebands, folding, filter weighting.
//
// A line is a phasor c at frequency f standing for Im(c e^(i 2 pi f t)): c = 1 is
// sin(2 pi f t), the phase of every carrier and FM line (operators start at phase 0
// and the voice adds the modulator to the carrier's phase). The AM gain
// 1 - d/2 + (d/2) sin(2 pi r t) turns a line c into c (1 - d/2) at f and
// +-i c d/4 at f -+ r: cosine phase. Coinciding lines therefore add as complex
// numbers, and a line folded through 0 Hz (or back from the Nyquist frequency)
// becomes -conj(c), which flips a sine and keeps a cosine.
#include "bessel/predict.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>
#include <unordered_map>

#include "bessel/bessel_j.h"
#include "dsp/biquad.h"
#include "dsp/svf.h"
#include "engine/tilt.h"
#include "graph/graph.h"

namespace tessaphon {
namespace {

using Phasor = std::complex<double>;

struct Component {
    double fc = 0.0;     // Hz
    double a = 0.0;      // amplitude
    double index = 0.0;  // radians
    double fm = 0.0;     // Hz
};

struct Line {
    double f = 0.0;
    Phasor c;
    bool am = false;
};

Key op_key(Key first, int op) noexcept {
    return static_cast<Key>(static_cast<int>(first) + op - 1);
}

// The level and ratio each operator plays with (the voice reads ratio 0 as 1 and clamps both).
double level_of(const P& p, int op) noexcept {
    return std::clamp(p.num(op_key(Key::lvl1, op)), 0.0, 100.0) / 100.0;
}
double ratio_of(const P& p, int op) noexcept {
    const double r = p.num(op_key(Key::ratio1, op));
    return r == 0.0 ? 1.0 : std::clamp(r, 0.05, 16.0);
}

SpectrumPrediction hidden(const char* reason) {
    SpectrumPrediction out;
    out.reason = reason;
    return out;
}

// The voice filter at its sustained cutoff, and the master tilt, as one magnitude response.
struct ToneShaping {
    Svf stage1, stage2;  // the voice's own filter type, clamps included
    Biquad tilt_low, tilt_high;
    bool two_stages = false;
    bool tilted = false;

    ToneShaping(const P& p, double f0, double sr) : stage1(sr), stage2(sr), tilt_low(sr), tilt_high(sr) {
        const std::string& type = p.str_(Key::fltType);
        two_stages = type == "lp24";
        const BiquadKind kind = type == "bandpass" ? BiquadKind::bandpass
                                : type == "highpass" ? BiquadKind::highpass : BiquadKind::lowpass;
        const double note = 12.0 * std::log2(f0 / 440.0) + 69.0;
        const double track_cents = p.num(Key::keyTrk) * (note - 60.0);
        const double sustain_cents = track_cents + p.num(Key::fltEnvAmt) * p.num(Key::fltEnvSus) / 100.0;
        const double cutoff = p.num(Key::cutoff) * std::exp2(sustain_cents / 1200.0);
        const double res = p.num(Key::res);
        // "lp24": a gentle first stage and the user's resonance on the second, as the voice does.
        stage1.set(kind, cutoff, two_stages ? -5.3 : res);
        stage2.set(BiquadKind::lowpass, cutoff, res);
        Tilt tilt(sr);
        tilt.set(p.num(Key::tilt));
        tilt_low = tilt.low;
        tilt_high = tilt.high;
        tilted = p.num(Key::tilt) != 0.0;
    }

    double gain(double f) const noexcept {
        double g = stage1.magnitude(f);
        if (two_stages) g *= stage2.magnitude(f);
        if (tilted) g *= tilt_low.magnitude(f) * tilt_high.magnitude(f);
        return g;
    }
};

void add_component_lines(const Component& c, std::vector<Line>& lines) {
    if (c.index < 0.001 || std::fabs(c.fm) < 0.01) {
        if (c.fc != 0.0) lines.push_back({c.fc, Phasor(c.a, 0.0), false});
        return;
    }
    const int n_max = std::min(static_cast<int>(c.index + 2.0 * std::cbrt(c.index) + 4.0), 24);
    for (int n = -n_max; n <= n_max; ++n) {
        // J_-n = (-1)^n J_n: the integral gives the sign itself.
        lines.push_back({c.fc + n * c.fm, Phasor(c.a * bessel_j(n, c.index), 0.0), false});
    }
}

// Where a line sounds in a signal sampled at `sr`: folded into [0, sr/2].
struct Folded {
    double f;
    Phasor c;
    bool alias;
};
Folded fold(const Line& line, double sr) noexcept {
    double f = line.f;
    Phasor c = line.c;
    const bool alias = std::fabs(f) > sr * 0.5;
    if (alias) f = f - sr * std::floor(f / sr + 0.5);  // same samples, now in [-sr/2, sr/2]
    if (f < 0.0) {
        f = -f;
        c = -std::conj(c);
    }
    return {f, c, alias};
}

}  // namespace

SpectrumPrediction predict_spectrum(const P& p, double f0, double sample_rate) {
    const double sr = sample_rate > 0.0 && std::isfinite(sample_rate) ? sample_rate : 48000.0;
    const std::string& mode = p.str_(Key::mode);
    const bool am_on = mode != "fm";
    const bool fm_on = mode != "am";
    const double am_rate = p.str_(Key::amTrack) == "ratio" ? std::max(f0 * p.num(Key::amRatio), 0.01)
                                                          : p.num(Key::amRateHz);
    const double depth = std::clamp(p.num(Key::amDepth) / 100.0, 0.0, 2.0);
    const Graph graph = parse_graph(p.str_(Key::algoGraph));

    if (am_on) {
        if (p.str_(Key::amWave) != "sine" || p.str_(Key::carrierWave) != "sine") return hidden("non sine waves");
        if (am_rate < 20.0) return hidden("tremolo rate");
    }

    std::vector<Component> components;
    if (!fm_on) {
        for (Op c : graph.carriers) {
            const double fc = f0 * ratio_of(p, c);
            if (level_of(p, c) > 0.0 && fc > 0.0) components.push_back({fc, level_of(p, c), 0.0, 0.0});
        }
    } else {
        for (const Loop& loop : graph.loops)
            if (loop.depth >= 1) return hidden("feedback on");
        if (p.str_(Key::fmWave) != "sine" || p.str_(Key::carrierWave) != "sine") return hidden("non sine waves");
        auto active_modulators = [&](Op target, Op* first) {
            int count = 0;
            for (const Edge& e : graph.edges) {
                if (e.to != target || level_of(p, e.from) <= 0.0) continue;
                if (count++ == 0) *first = e.from;
            }
            return count;
        };
        const double offset = std::clamp(p.num(Key::fmOffset), -25.0, 25.0);
        for (Op c : graph.carriers) {
            if (level_of(p, c) <= 0.0) continue;
            const double fc = f0 * ratio_of(p, c);
            Op m = 0;
            const int count = active_modulators(c, &m);
            if (count >= 2) return hidden("stacked modulators");
            if (count == 1) {
                Op above = 0;
                if (active_modulators(m, &above) > 0) return hidden("stacked modulators");
                const double lm = level_of(p, m);
                // The voice never lets an operator's frequency go below 0 Hz.
                const double fm = std::max(f0 * ratio_of(p, m) + offset, 0.0);
                components.push_back({fc, level_of(p, c), lm * lm * 13.0, fm});
            } else if (fc > 0.0) {
                components.push_back({fc, level_of(p, c), 0.0, 0.0});
            }
        }
    }

    // The voice divides the carrier sum by max(sqrt(sum of levels^2), 1) but adds the sub undivided.
    const double sub = p.num(Key::sub) / 100.0;
    if (sub > 0.0005) {
        double power = 0.0;
        for (const Component& c : components) power += c.a * c.a;
        components.push_back({f0 * 0.5, sub * std::max(std::sqrt(power), 1.0), 0.0, 0.0});
    }

    std::vector<Line> lines;
    for (const Component& c : components) add_component_lines(c, lines);

    if (am_on && depth > 0.0) {
        const std::size_t count = lines.size();
        for (std::size_t i = 0; i < count; ++i) {
            const Line l = lines[i];
            lines[i].c = l.c * std::max(1.0 - depth / 2.0, 0.0);
            lines.push_back({l.f - am_rate, Phasor(0.0, depth / 4.0) * l.c, true});
            lines.push_back({l.f + am_rate, Phasor(0.0, -depth / 4.0) * l.c, true});
        }
    }

    // Merge what lands on the same half-hertz; the first contributor keeps its frequency.
    struct Merged {
        double f;
        Phasor direct, folded_back;
        bool am;
    };
    std::vector<Merged> merged;
    std::unordered_map<long long, std::size_t> slot;
    for (const Line& line : lines) {
        const Folded fl = fold(line, sr);
        if (fl.f < 0.5) continue;
        const auto key = static_cast<long long>(2.0 * fl.f);
        auto [it, fresh] = slot.try_emplace(key, merged.size());
        if (fresh) merged.push_back({fl.f, {}, {}, false});
        Merged& m = merged[it->second];
        (fl.alias ? m.folded_back : m.direct) += fl.c;
        m.am = m.am || line.am;
    }

    const ToneShaping shaping(p, f0, sr);
    std::vector<double> amp(merged.size());
    double strongest = 0.0;
    for (std::size_t i = 0; i < merged.size(); ++i) {
        amp[i] = std::abs(merged[i].direct + merged[i].folded_back) * shaping.gain(merged[i].f);
        strongest = std::max(strongest, amp[i]);
    }
    SpectrumPrediction out;
    if (strongest < 0.000001) return out;

    std::vector<std::size_t> order(merged.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Strongest first, equal levels in their merged order. A plain sort with the index as tie-break:
    // libstdc++ 12's stable_sort calls get_temporary_buffer, which clang flags as deprecated.
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return amp[a] > amp[b] || (amp[a] == amp[b] && a < b); });
    for (std::size_t i : order) {
        const double a = amp[i] / strongest;
        if (a <= 0.00032 || out.bars.size() >= kMaxPredictedLines) break;
        out.bars.emplace_back(merged[i].f, a);
        out.kinds.push_back(merged[i].am ? 1 : 0);
        out.aliases.push_back(std::abs(merged[i].folded_back) > std::abs(merged[i].direct) ? 1 : 0);
    }
    return out;
}

}  // namespace tessaphon
