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
#include "bessel/predict_strike.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numeric>
#include <unordered_map>

#include "bessel/bessel_j.h"
#include "dsp/biquad.h"
#include "dsp/svf.h"
#include "engine/tilt.h"
#include "graph/compiled_graph.h"
#include "graph/graph.h"

namespace tessaphon {
namespace {

using Phasor = std::complex<double>;

enum class Shape : std::uint8_t { sine, triangle, square, saw, feedback };

struct Component {
    double fc = 0.0;     // Hz
    double a = 0.0;      // amplitude
    double index = 0.0;  // radians
    double fm = 0.0;     // Hz
    Shape shape = Shape::sine;  // of an unmodulated component
    double beta = 0.0;          // Shape::feedback: loop amount in radians
};

Shape shape_of(const std::string& wave) noexcept {
    if (wave == "sine") return Shape::sine;
    if (wave == "triangle") return Shape::triangle;
    if (wave == "square") return Shape::square;
    return Shape::saw;
}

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

// Harmonic n (from 1) of an unmodulated component as a phasor of Im(c e^(i n theta)).
Phasor harmonic(const Component& c, int n) noexcept {
    constexpr double pi = 3.14159265358979323846;
    const double k = n;
    switch (c.shape) {
        case Shape::sine: return n == 1 ? Phasor(1.0, 0.0) : Phasor();
        case Shape::saw: return Phasor(-2.0 / (pi * k), 0.0);               // 2 frac(p) - 1
        case Shape::square: return n % 2 ? Phasor(4.0 / (pi * k), 0.0) : Phasor();
        case Shape::triangle:                                                  // 1 - 4 |frac(p) - 1/2|: -cos
            return n % 2 ? Phasor(0.0, -8.0 / (pi * pi * k * k)) : Phasor();
        case Shape::feedback: break;  // measured from the recurrence (feedback_series)
    }
    return {};
}

// The harmonics of an operator fed back on itself as the voice runs it: each sample's phase
// takes beta x the average of the two previous outputs. The delay and the averaging soften
// the upper harmonics against the textbook series sum 2 J_n(n beta) / (n beta), so the
// recurrence is run and its harmonics measured (Blackman-Harris window, exact frequencies).
std::vector<Phasor> feedback_series(double beta, double f, double sr, int count) {
    constexpr double two_pi = 6.283185307179586;
    constexpr std::size_t kWarm = 2048, kLen = 16384;
    const double step = f / sr;
    double y1 = 0.0, y2 = 0.0, phase = 0.0;
    std::vector<double> y(kLen);
    for (std::size_t i = 0; i < kWarm + kLen; ++i) {
        const double out = std::sin(two_pi * phase + beta * 0.5 * (y1 + y2));
        y2 = y1;
        y1 = out;
        if (i >= kWarm) y[i - kWarm] = out;
        phase += step;
        phase -= std::floor(phase);
    }
    std::vector<double> w(kLen);
    double wsum = 0.0;
    for (std::size_t i = 0; i < kLen; ++i) {
        const double x = two_pi * static_cast<double>(i) / static_cast<double>(kLen);
        w[i] = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        wsum += w[i];
    }
    std::vector<Phasor> out;
    for (int n = 1; n <= count; ++n) {
        Phasor acc;
        const Phasor rot = std::polar(1.0, -two_pi * n * step);
        Phasor r = 1.0;
        for (std::size_t i = 0; i < kLen; ++i) {
            acc += w[i] * y[i] * r;
            r *= rot;
            if ((i & 1023) == 1023) r /= std::abs(r);
        }
        // A sin(n theta) correlates to A / (2i): the phasor of Im(c e^(i n theta)) is i x 2 acc / sum(w).
        out.push_back(Phasor(0.0, 1.0) * 2.0 * acc / wsum);
    }
    return out;
}

void add_component_lines(const Component& c, double sr, std::vector<Line>& lines) {
    if (c.index < 0.001 || std::fabs(c.fm) < 0.01) {
        if (c.fc == 0.0) return;
        if (c.shape == Shape::sine) {
            lines.push_back({c.fc, Phasor(c.a, 0.0), false});
            return;
        }
        // The voice's waves are band-limited: the series stops below the Nyquist frequency.
        int count = 0;
        while (count < 64 && (count + 1) * std::fabs(c.fc) < sr * 0.5) ++count;
        if (c.shape == Shape::feedback) {
            const std::vector<Phasor> h = feedback_series(c.beta, std::fabs(c.fc), sr, count);
            for (int n = 1; n <= count; ++n) lines.push_back({n * c.fc, c.a * h[static_cast<std::size_t>(n - 1)], false});
            return;
        }
        for (int n = 1; n <= count; ++n)
            if (const Phasor h = harmonic(c, n); std::abs(h) > 0.0) lines.push_back({n * c.fc, c.a * h, false});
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

// Index weights as the voice shares an envelope among the modulators: in proportion to
// level^2 over the active non-carriers, equally when they are all silent.
std::array<double, 7> envelope_shares(const CompiledGraph& g, const P& p) noexcept {
    std::array<double, 7> w{};
    double sum = 0.0;
    int count = 0;
    for (int k = 1; k <= 6; ++k) {
        if (!g.is_active[k] || g.is_carrier[k]) continue;
        w[k] = level_of(p, k) * level_of(p, k);
        sum += w[k];
        ++count;
    }
    for (int k = 1; k <= 6; ++k)
        if (g.is_active[k] && !g.is_carrier[k]) w[k] = sum > 0.0 ? w[k] / sum : 1.0 / count;
    return w;
}

SpectrumPrediction predict_with(const P& p, double f0, double sample_rate, double env_index) {
    const double sr = sample_rate > 0.0 && std::isfinite(sample_rate) ? sample_rate : 48000.0;
    const std::string& mode = p.str_(Key::mode);
    const bool am_on = mode != "fm";
    const bool fm_on = mode != "am";
    const double am_rate = p.str_(Key::amTrack) == "ratio" ? std::max(f0 * p.num(Key::amRatio), 0.01)
                                                          : p.num(Key::amRateHz);
    const double depth = std::clamp(p.num(Key::amDepth) / 100.0, 0.0, 2.0);
    const Graph graph = parse_graph(p.str_(Key::algoGraph));
    const Shape carrier_shape = shape_of(p.str_(Key::carrierWave));

    if (am_on) {
        if (p.str_(Key::amWave) != "sine") return hidden("non sine waves");
        if (am_rate < 20.0) return hidden("tremolo rate");
    }

    std::vector<Component> components;
    if (!fm_on) {
        for (Op c : graph.carriers) {
            const double fc = f0 * ratio_of(p, c);
            if (level_of(p, c) > 0.0 && fc > 0.0) components.push_back({fc, level_of(p, c), 0.0, 0.0, carrier_shape});
        }
    } else {
        const CompiledGraph compiled = compile_graph(graph);
        const std::array<double, 7> shares = envelope_shares(compiled, p);
        auto index_of = [&](Op m) { return level_of(p, m) * level_of(p, m) * 13.0 + shares[m] * env_index; };
        auto active_modulators = [&](Op target, Op* first) {
            int count = 0;
            for (const Edge& e : graph.edges) {
                if (e.to != target || index_of(e.from) <= 0.0) continue;
                if (count++ == 0) *first = e.from;
            }
            return count;
        };
        auto is_carrier = [&](Op k) { return std::find(graph.carriers.begin(), graph.carriers.end(), k) != graph.carriers.end(); };
        // A loop matters when one of its operators sounds or modulates; its added lines are about
        // beta / 2 of the looped operator, times the index it drives (at least 1).
        std::array<double, 7> self_beta{};  // a single-operator loop on an unmodulated carrier: exact series
        for (const Loop& loop : graph.loops) {
            if (loop.depth < 1 || loop.ops.empty()) continue;
            const double beta = loop.depth / 100.0 * 3.2;
            double reach = 0.0;
            bool sounds = false;
            for (Op k : loop.ops) {
                if (is_carrier(k) && level_of(p, k) > 0.0) sounds = true;
                if (!is_carrier(k) && index_of(k) > 0.0) {
                    sounds = true;
                    reach = std::max(reach, index_of(k));
                }
            }
            if (!sounds) continue;
            Op unused = 0;
            const Op head = loop.ops.front();
            if (loop.ops.size() == 1 && is_carrier(head) && active_modulators(head, &unused) == 0 && beta <= 1.5 &&
                self_beta[head] == 0.0) {
                self_beta[head] = beta;
                continue;
            }
            if (beta / 2.0 * std::max(1.0, reach / 2.0) >= kAudibleFeedbackLine) return hidden("feedback on");
        }
        const double offset = std::clamp(p.num(Key::fmOffset), -25.0, 25.0);
        const bool sine_modulators = p.str_(Key::fmWave) == "sine";
        for (Op c : graph.carriers) {
            if (level_of(p, c) <= 0.0) continue;
            const double fc = f0 * ratio_of(p, c);
            Op m = 0;
            const int count = active_modulators(c, &m);
            if (count >= 2) return hidden("stacked modulators");
            if (count == 1) {
                Op above = 0;
                if (active_modulators(m, &above) > 0) return hidden("stacked modulators");
                if (!sine_modulators || carrier_shape != Shape::sine) return hidden("non sine waves");
                // The voice never lets an operator's frequency go below 0 Hz.
                const double fm = std::max(f0 * ratio_of(p, m) + offset, 0.0);
                components.push_back({fc, level_of(p, c), index_of(m), fm});
            } else if (fc > 0.0) {
                if (self_beta[c] > 0.0) {
                    if (carrier_shape != Shape::sine) return hidden("non sine waves");
                    components.push_back({fc, level_of(p, c), 0.0, 0.0, Shape::feedback, self_beta[c]});
                } else {
                    components.push_back({fc, level_of(p, c), 0.0, 0.0, carrier_shape});
                }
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
    for (const Component& c : components) add_component_lines(c, sr, lines);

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

}  // namespace

double strike_index(const P& p) noexcept {
    if (p.str_(Key::mode) == "am") return 0.0;
    return std::max(p.num(Key::fmEnvAmt), 0.0) / 100.0 * 12.0;
}

SpectrumPrediction predict_spectrum(const P& p, double f0, double sample_rate) {
    return predict_with(p, f0, sample_rate, 0.0);
}

SpectrumPrediction predict_strike(const P& p, double f0, double sample_rate) {
    const double peak = strike_index(p);
    if (peak < 0.01) return {};
    return predict_with(p, f0, sample_rate, peak);
}

}  // namespace tessaphon
