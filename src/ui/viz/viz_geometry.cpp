// Scope trigger, layout, live curve, ghost bars, markers and the prediction signature.
#include "ui/viz/viz_geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "bessel/explainer_model.h"
#include "bessel/explainer_text.h"
#include "bessel/predict_strike.h"
#include "graph/graph.h"

namespace tessaphon::ui {

// Turns samples, patch settings and predictions into plain numbers for the panels to draw, with no
// state kept between calls. The live curve and the ghost bars both end as height fractions over a
// 70 dB range, but the curve measures from a fixed level and the bars from their strongest
// partial. Markers are worked out from the patch on their own, apart from the prediction.
// prediction_key decides when the prediction is computed again, so it has to follow whatever the
// prediction, the strike and the captions read.
std::size_t scope_trigger(std::span<const float> s) noexcept {
    const std::size_t end = std::min<std::size_t>(1024, s.size());
    for (std::size_t i = 1; i < end; ++i)
        if (s[i - 1] <= 0.0f && s[i] > 0.0f) return i;
    return 0;
}

// One sample over the threshold, of either sign, is enough; an empty span has no signal.
bool has_signal(std::span<const float> s) noexcept {
    // -80 dB: quieter than this is a voice fading out, not a wave to look at.
    return std::any_of(s.begin(), s.end(), [](float x) { return std::fabs(x) > 1e-4f; });
}

VizLayout viz_layout(float width) noexcept {
    VizLayout l;
    if (width <= 900.0f) {
        l.stacked = true;
        l.left_width = l.right_width = width;
        return l;
    }
    // At width 1014 the gap leaves 1000, so the left column gets 550 and the right one 450.
    l.left_width = std::max((width - kVizGap) * 11.0f / 20.0f, 340.0f);
    l.right_width = std::max(width - kVizGap - l.left_width, 0.0f);
    return l;
}

// The step is fixed per call, so the speed of the fall follows the call rate: a bin at 1 followed
// by silence reads 0.82, then about 0.67. Bins beyond the shorter span stay as they are.
void smooth_spectrum(std::span<float> smoothed, std::span<const float> fresh) noexcept {
    const std::size_t n = std::min(smoothed.size(), fresh.size());
    for (std::size_t k = 0; k < n; ++k) smoothed[k] = 0.82f * smoothed[k] + 0.18f * fresh[k];
}

std::vector<float> spectrum_curve(std::span<const float> smoothed, float width, double sample_rate) {
    std::vector<float> out;
    spectrum_curve_into(smoothed, width, sample_rate, out);
    return out;
}

void spectrum_curve_into(std::span<const float> smoothed, float width, double sample_rate, std::vector<float>& out) {
    // Bin spacing of a 2048-sample transform: 48000 Hz gives 23.4375 Hz per bin. A rate of zero or
    // less falls back to 44100.
    const double bin_hz = (sample_rate > 0.0 ? sample_rate : 44100.0) / 2048.0;
    const int columns = std::max(static_cast<int>(std::floor(width)), 2);
    out.resize(static_cast<std::size_t>(columns) + 1);
    for (int x = 0; x <= columns; ++x) {
        // Takes the nearest bin. Column 400 of 800 is 4000 Hz, which at 48 kHz is bin 170.67 and
        // so reads bin 171.
        const double bin = std::round((x / std::max(width, 1.0f)) * kSpectrumTopHz / bin_hz);
        // Columns past the last bin keep this value and clamp to height 0.
        double db = -100.0;
        if (bin >= 0.0 && bin < static_cast<double>(smoothed.size()))
            db = 20.0 * std::log10(std::max(static_cast<double>(smoothed[static_cast<std::size_t>(bin)]), 1e-10)) + 100.0;
        // With the 100 dB shift, magnitudes of -100 dB and below give 0 and those of -30 dB and
        // above give 1. A magnitude of 0.001 is 40 after the shift, and (40/70)^1.15 is about
        // 0.53.
        out[static_cast<std::size_t>(x)] = static_cast<float>(std::pow(std::clamp(db / 70.0, 0.0, 1.0), 1.15));
    }
}

void spectrum_curve_into(std::span<const float> smoothed, float width, double sample_rate, const SpectrumAxis& axis,
                         std::vector<float>& out) {
    // The full linear view keeps the nearest-bin reading; other axes interpolate below.
    if (axis == full_axis(AxisScale::linear)) {
        spectrum_curve_into(smoothed, width, sample_rate, out);
        return;
    }
    const double bin_hz = (sample_rate > 0.0 ? sample_rate : 44100.0) / 2048.0;
    const int columns = std::max(static_cast<int>(std::floor(width)), 2);
    out.resize(static_cast<std::size_t>(columns) + 1);
    // This is -1 for an empty spectrum, so no column passes the range test and the curve lies flat
    // at 0.
    const double last = static_cast<double>(smoothed.size()) - 1.0;
    for (int x = 0; x <= columns; ++x) {
        const double bin = axis.hz_at(x, std::max(width, 1.0f)) / bin_hz;
        double db = -100.0;
        if (bin >= 0.0 && bin <= last) {
            const auto k = static_cast<std::size_t>(std::floor(bin));
            const double t = bin - static_cast<double>(k);
            // The top bin has no upper neighbour and is blended with itself, which keeps the read
            // in bounds.
            const double a = smoothed[k], b = k + 1 < smoothed.size() ? smoothed[k + 1] : a;
            db = 20.0 * std::log10(std::max(a + (b - a) * t, 1e-10)) + 100.0;
        }
        out[static_cast<std::size_t>(x)] = static_cast<float>(std::pow(std::clamp(db / 70.0, 0.0, 1.0), 1.15));
    }
}

std::vector<GhostBar> ghost_bars(const SpectrumPrediction& p) {
    double strongest = 0.0;
    // The peak is taken over all bars, including those outside the view, so the visible bars may
    // all stay below full height.
    for (const auto& [f, a] : p.bars) strongest = std::max(strongest, std::fabs(a));
    std::vector<GhostBar> out;
    if (strongest <= 1e-9) return out;
    for (std::size_t i = 0; i < p.bars.size(); ++i) {
        const auto [f, a] = p.bars[i];
        if (!(f > 0.0 && f < kSpectrumTopHz)) continue;
        // A bar at a tenth of the strongest is -20 dB, a height of 50/70 or about 0.71. The floor
        // of 0.0001 keeps the logarithm finite and clamps to height 0.
        const double db = 20.0 * std::log10(std::max(std::fabs(a) / strongest, 0.0001));
        // Where the kinds or aliases list is shorter than the bars, a bar counts as a carrier and
        // as no alias.
        out.push_back({f, static_cast<float>(std::clamp((db + 70.0) / 70.0, 0.0, 1.0)),
                       i < p.kinds.size() ? p.kinds[i] == 0 : true, i < p.aliases.size() && p.aliases[i] != 0});
    }
    return out;
}

std::vector<Marker> spectrum_markers(const P& patch, double f0, float width) {
    return spectrum_markers(patch, f0, width, full_axis(AxisScale::linear));
}

// Collects candidates first, then filters them and thins their labels. The order of collection
// sets the priority: the carrier comes first, so its label wins over a sideband's close by.
std::vector<Marker> spectrum_markers(const P& patch, double f0, float width, const SpectrumAxis& axis) {
    const std::string& mode = patch.str_(Key::mode);
    const Graph graph = parse_graph(patch.str_(Key::algoGraph));
    // Where the carrier sounds: the played note times the first carrier's ratio.
    const double fc = f0 * op_ratio(patch, graph.carriers.empty() ? 1 : graph.carriers.front());
    std::vector<Marker> all;
    // Outside "fm" mode the carrier fades with the AM depth: a depth of 60 gives 0.7.
    const float carrier_opacity =
        mode == "fm" ? 0.9f : static_cast<float>(std::max(1.0 - 0.5 * patch.num(Key::amDepth) / 100.0, 0.15));
    all.push_back({fc, carrier_opacity, "fc", kAccentCarrier});
    // A mode that is neither "am" nor "fm" passes both this test and the one below and gets both
    // groups of sidebands.
    if (mode != "am") {
        const double fm = ui_dominant_mod(patch, f0).freq_hz;
        // Silent modulators (and no index envelope to wake them) make no sidebands: no markers.
        const bool modulated = ui_sum_mod_idx(patch) > 0.005 || strike_index(patch) >= 0.01;
        if (fm > 0.0 && modulated) {
            for (int k = 1; k <= 3; ++k) {
                all.push_back({fc + k * fm, 0.75f, k == 1 ? "fc+fm" : "", kAccentFm});
                // With fc 200 and fm 300, k = 1 gives -100, shown at 100 as a fold, while the
                // upper sideband sits at 500.
                const double lower = fc - k * fm;
                // A lower sideband below 0 Hz sounds folded back at |fc - k fm|, with its phase turned.
                if (lower < 0.0) all.push_back({-lower, 0.45f, "fold", kAccentFm});
                else all.push_back({lower, 0.75f, k == 1 ? "fc\u2212fm" : "", kAccentFm});
            }
        }
    }
    if (mode != "fm") {
        const double am = am_freq_for(patch, f0);
        if (am >= 20.0 && patch.num(Key::amDepth) > 0.0) {
            all.push_back({fc + am, 0.8f, "fc+am", kAccentAm});
            all.push_back({std::fabs(fc - am), 0.8f, "fc\u2212am", kAccentAm});  // below 0 Hz it sounds folded
        }
    }
    std::vector<Marker> out;
    // Far off the plot, so the first label is kept wherever it falls.
    float last_label_x = -1e9f;
    for (Marker& m : all) {
        if (m.freq_hz <= 0.0 || m.freq_hz >= kSpectrumTopHz || !axis.shows(m.freq_hz)) continue;
        const float x = axis.x_of(m.freq_hz, width);
        if (!m.label.empty()) {
            // Only the label goes, the marker stays. Distance counts from the last label kept:
            // with labels at 100, 120 and 130 px, the second is dropped and the third stays, being
            // 30 px from the first.
            if (std::fabs(x - last_label_x) < 26.0f) m.label.clear();
            else last_label_x = x;
        }
        out.push_back(std::move(m));
    }
    return out;
}

// analyse() keeps the old bars, strike and caption while this string is unchanged. A setting that
// any of them starts to read must be added to kKeys, or edits to it leave the display stale.
std::string prediction_key(const P& patch, double f0, double sample_rate) {
    static constexpr Key kKeys[] = {
        Key::mode, Key::algoGraph, Key::fb, Key::ratio1, Key::ratio2, Key::ratio3, Key::ratio4, Key::ratio5,
        Key::ratio6, Key::lvl1, Key::lvl2, Key::lvl3, Key::lvl4, Key::lvl5, Key::lvl6, Key::fmOffset,
        Key::carrierWave, Key::fmWave, Key::amWave, Key::amTrack, Key::amRateHz, Key::amRatio, Key::amDepth,
        // The prediction also follows the sub, the voice filter, the tilt and the sample rate.
        Key::sub, Key::fltType, Key::cutoff, Key::res, Key::keyTrk, Key::fltEnvAmt, Key::fltEnvSus, Key::tilt,
        // The strike and the captions about what the bars leave out.
        Key::fmEnvAmt, Key::fmEnvDec, Key::pitchAmt, Key::pitchDec, Key::uni, Key::det, Key::drive, Key::lfoAmt,
        Key::lfoDest, Key::lfoRate, Key::lfo1Sync, Key::lfo2Amt, Key::lfo2Dest, Key::lfo2Rate, Key::lfo2Sync};
    // to_chars writes the shortest text that reads back as the same double, so even the smallest
    // change of a value alters the key.
    auto number = [](double v) {
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        return std::string(buf, r.ptr);
    };
    std::string key = number(f0);
    for (Key k : kKeys) {
        // The separator is added even when a setting holds neither a number nor a string, so
        // values cannot slide into a neighbour's place.
        key += '|';
        if (patch.holds_num(k)) key += number(patch.num(k));
        else if (patch.holds_str(k)) key += patch.str_(k);
    }
    key += '|';
    key += number(sample_rate);
    return key;
}

// A reason for hiding replaces the whole description. Otherwise the alias sentence is added at
// most once, and only for an alias below the top of the view.
std::string spectrum_caption(const SpectrumPrediction& p) {
    if (!p.reason.empty()) return "Prediction hidden: " + p.reason + ".";
    std::string text = "Ghost bars: predicted sideband loudness of the sustained note, tallest bar normalized.";
    for (std::size_t i = 0; i < p.bars.size() && i < p.aliases.size(); ++i) {
        if (p.aliases[i] && p.bars[i].first < kSpectrumTopHz) {
            text += " Outlined bars are aliases: partials above half the sample rate, folded back.";
            break;
        }
    }
    return text;
}

}  // namespace tessaphon::ui
