// Match scoring. Each print is compared at three widths of frequency blur (a sixth of an
// octave, half an octave, an octave and a half): the fine scale tells whether lines sit in the
// same places, the coarse ones keep telling "closer" from "further" once nothing overlaps,
// so the score falls steadily as a control moves away from the target's value.
#include "learn/match_score.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "bessel/explainer_model.h"
#include "bessel/predict.h"
#include "dsp/reverb/fft.h"
#include "engine/cmd.h"
#include "engine/offline.h"
#include "graph/graph.h"
#include "learn/match_hints.h"

namespace tessaphon {
namespace {

constexpr double kRate = 48000.0;
constexpr double kSeconds = 1.2;
constexpr std::size_t kStrikeN = 4096;      // 85 ms from the note's start
constexpr std::size_t kSustainN = 16384;    // 0.34 s from 0.8 s
constexpr std::size_t kSustainAt = 38400;   // 0.8 s
constexpr double kBandLowHz = 40.0;
constexpr int kBandsPerOctave = 6;
constexpr int kBands = 54;                  // 40 Hz .. 20 kHz
constexpr double kFloorDb = -100.0;
constexpr std::size_t kEnvHop = 240;        // 5 ms: the envelope at 200 frames a second
constexpr std::size_t kEnvN = 512;          // modulation spectrum length (0.39 Hz bins)

int band_of(double f) noexcept {
    if (f < kBandLowHz) return -1;
    const int b = static_cast<int>(std::floor(std::log2(f / kBandLowHz) * kBandsPerOctave));
    return b < kBands ? b : -1;
}

std::vector<double> to_db(const std::vector<double>& energy) {
    std::vector<double> out(energy.size());
    for (std::size_t i = 0; i < energy.size(); ++i) out[i] = std::max(10.0 * std::log10(energy[i] + 1e-30), kFloorDb);
    return out;
}

// Band energies of a Hann-windowed stretch, scaled so a full-scale sine reads 0 dB.
std::vector<double> band_db(const std::vector<float>& mono, std::size_t from, std::size_t n) {
    FftPlan plan(n);
    FftBuffer buf(n);
    double wsum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
        wsum += w;
        const std::size_t at = from + i;
        buf[i] = cfloat(static_cast<float>(at < mono.size() ? mono[at] * w : 0.0), 0.0f);
    }
    plan.forward(buf.data());
    std::vector<double> energy(kBands, 0.0);
    for (std::size_t k = 1; k < n / 2; ++k) {
        const int b = band_of(static_cast<double>(k) * kRate / static_cast<double>(n));
        if (b < 0) continue;
        const double a = 2.0 * std::abs(buf[k]) / wsum;
        energy[static_cast<std::size_t>(b)] += a * a;
    }
    return to_db(energy);
}

// The loudness envelope (dB per 5 ms) from 0.1 s on, its mean removed, as a spectrum of movement.
std::vector<double> motion_db(const std::vector<float>& mono) {
    std::vector<double> env;
    for (std::size_t at = 4800; at + kEnvHop <= mono.size(); at += kEnvHop) {
        double e = 0.0;
        for (std::size_t i = 0; i < kEnvHop; ++i) e += static_cast<double>(mono[at + i]) * mono[at + i];
        env.push_back(10.0 * std::log10(e / kEnvHop + 1e-12));
    }
    double mean = 0.0;
    for (double v : env) mean += v;
    mean /= std::max<std::size_t>(env.size(), 1);
    FftPlan plan(kEnvN);
    FftBuffer buf(kEnvN);
    for (std::size_t i = 0; i < env.size() && i < kEnvN; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(env.size()));
        buf[i] = cfloat(static_cast<float>((env[i] - mean) * w), 0.0f);
    }
    plan.forward(buf.data());
    // 0.5 .. 40 Hz: bins 1..102 of 200 / 512 Hz. Magnitudes in dB of swing.
    std::vector<double> out;
    for (std::size_t k = 1; k <= 102; ++k) out.push_back(2.0 * std::abs(buf[k]) / static_cast<double>(env.size()));
    return out;
}

std::vector<double> blurred(const std::vector<double>& v, int radius) {
    if (radius <= 0) return v;
    std::vector<double> out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        double sum = 0.0, wsum = 0.0;
        for (int d = -radius; d <= radius; ++d) {
            const long j = static_cast<long>(i) + d;
            if (j < 0 || j >= static_cast<long>(v.size())) continue;
            const double w = 1.0 + radius - std::abs(d);  // triangle
            sum += w * v[static_cast<std::size_t>(j)];
            wsum += w;
        }
        out[i] = sum / wsum;
    }
    return out;
}

// Mean absolute difference over what either sound has within `range` dB of the louder peak,
// averaged over three blur widths.
double curve_distance(const std::vector<double>& a, const std::vector<double>& b, double range,
                      std::initializer_list<int> radii) {
    if (a.empty() || a.size() != b.size()) return 0.0;
    double peak = -1e300;
    for (std::size_t i = 0; i < a.size(); ++i) peak = std::max({peak, a[i], b[i]});
    const double floor = peak - range;
    double total = 0.0;
    for (int r : radii) {
        std::vector<double> fa(a.size()), fb(b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            fa[i] = std::max(a[i], floor);
            fb[i] = std::max(b[i], floor);
        }
        fa = blurred(fa, r);
        fb = blurred(fb, r);
        // Mostly the average difference, partly the largest: one resonant band counts too.
        double sum = 0.0, largest = 0.0;
        for (std::size_t i = 0; i < fa.size(); ++i) {
            sum += std::fabs(fa[i] - fb[i]);
            largest = std::max(largest, std::fabs(fa[i] - fb[i]));
        }
        total += 0.8 * sum / static_cast<double>(fa.size()) + 0.2 * largest;
    }
    return total / static_cast<double>(radii.size());
}

}  // namespace

std::vector<double> sound_structure(const P& p, double f0) {
    // Scaled so one step a learner notices weighs about 1: 12 per octave of frequency, 1 per
    // unit of index, 4 per 100 % of AM depth, 4 per radian of feedback.
    const std::string& mode = p.str_(Key::mode);
    const bool fm = mode != "am", am = mode != "fm";
    const Graph graph = parse_graph(p.str_(Key::algoGraph));
    const int first = graph.carriers.empty() ? 1 : graph.carriers.front();
    const double octave = 12.0;
    std::vector<double> s;
    s.push_back(octave * std::log2(f0 * op_ratio(p, first) + 1.0));
    s.push_back(fm ? octave * std::log2(ui_dominant_mod(p, f0).freq_hz + 1.0) : 0.0);
    s.push_back(fm ? ui_sum_mod_idx(p) : 0.0);
    s.push_back(am ? octave * std::log2(am_freq_for(p, f0) + 1.0) : 0.0);
    s.push_back(am ? 4.0 * std::clamp(p.num(Key::amDepth), 0.0, 200.0) / 100.0 : 0.0);
    s.push_back(fm && !graph.loops.empty() ? 4.0 * graph.loops[0].depth / 100.0 * 3.2 : 0.0);
    return s;
}

SoundPrint sound_print(const P& patch, int note) {
    const auto frames = static_cast<std::uint64_t>(kSeconds * kRate);
    const std::vector<TimedCmd> cmds = {{0, Cmd::load_patch(patch)},
                                        {0, Cmd::key_down(static_cast<std::uint8_t>(std::clamp(note, 0, 127)), 1.0f)}};
    const std::vector<float> stereo = render_offline(kRate, cmds, frames);
    std::vector<float> mono(stereo.size() / 2);
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);

    SoundPrint print;
    print.strike_db = band_db(mono, 0, kStrikeN);
    print.sustain_db = band_db(mono, kSustainAt, kSustainN);
    print.motion_db = motion_db(mono);
    double e = 0.0;
    for (double d : print.sustain_db) e += std::pow(10.0, d / 10.0);
    print.level_db = 10.0 * std::log10(e + 1e-30);

    const double f0 = 440.0 * std::exp2((note - 69) / 12.0);
    print.structure = sound_structure(patch, f0);
    const SpectrumPrediction pred = predict_spectrum(patch, f0, kRate);
    if (pred.reason.empty() && !pred.bars.empty()) {
        std::vector<double> energy(kBands, 0.0);
        for (const auto& [f, a] : pred.bars)
            if (const int b = band_of(f); b >= 0) energy[static_cast<std::size_t>(b)] += a * a;
        print.predicted_db = to_db(energy);
    }
    return print;
}

double print_distance(const SoundPrint& own, const SoundPrint& target) {
    // Spectra alone cannot order sounds that share nothing (ratio 1 and ratio 2 both sound
    // harmonic, ratio 1.5 sounds neither); past about 4 the explainer's quantities take over.
    const double spectral = spectral_distance(own, target);
    double shape = 0.0;
    for (std::size_t i = 0; i < own.structure.size() && i < target.structure.size(); ++i)
        shape += std::fabs(own.structure[i] - target.structure[i]);
    return 4.0 * std::tanh(spectral / 4.0) + shape;
}

double spectral_distance(const SoundPrint& own, const SoundPrint& target) {
    double d = 0.45 * curve_distance(own.sustain_db, target.sustain_db, 70.0, {0, 3, 9}) +
               0.30 * curve_distance(own.strike_db, target.strike_db, 70.0, {0, 3, 9});
    // Swells of a few dB a second: scaled up so a tremolo mismatch weighs like a timbre one.
    d += 0.25 * 8.0 * curve_distance(own.motion_db, target.motion_db, 1e9, {0, 4, 12});
    if (!own.predicted_db.empty() && !target.predicted_db.empty())
        d = 0.85 * d + 0.15 * curve_distance(own.predicted_db, target.predicted_db, 70.0, {0, 3, 9});
    return d;
}

int score_from_distance(double distance) noexcept {
    // About 1.1 dB of average difference is the pass mark; 6 dB scores near 30.
    const double s = 100.0 * std::exp(-std::max(distance, 0.0) / 5.0);
    return static_cast<int>(std::clamp(std::floor(s + 0.5), 0.0, 100.0));
}

MatchResult match(const Challenge& c, const P& own, const SoundPrint& target_print) {
    const P mine = locked_to_challenge(c, own);
    MatchResult r;
    r.score = score_from_distance(print_distance(sound_print(mine, c.note), target_print));
    r.passed = r.score >= kMatchPassMark;
    if (r.score < 100) r.hints = match_hints(c, mine, challenge_target(c));
    return r;
}

MatchResult match(const Challenge& c, const P& own) {
    return match(c, own, sound_print(challenge_target(c), c.note));
}

}  // namespace tessaphon
