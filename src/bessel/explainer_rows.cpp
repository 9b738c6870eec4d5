// Explainer rows per mode (labels, accents and functions) and the followed note.
#include "bessel/explainer_rows.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "bessel/explainer_model.h"
#include "bessel/explainer_text.h"
#include "bessel/wave_fn.h"
#include "graph/graph.h"

namespace tessaphon {

// Turns a patch into three plottable rows and tracks which note and time shift to plot. A rate and
// f0 first give a window measured in periods of f0; the row functions then map t in 0..1 onto that
// window, with offset sliding the picture sideways. explainer_rows keeps nothing between calls,
// while the simulations it builds live on inside the returned functions. ExplainerFollow holds the
// state that lasts from frame to frame: update must run before f0 and offset reflect a new key
// press.
double window_for_rate(double f0, double m) noexcept {
    // The floor of 0.01 Hz keeps a zero rate from dividing by zero; a slow rate then ends at the
    // 80-period limit.
    double w = std::clamp(2.0 * f0 / std::max(m, 0.01), 8.0, 80.0);
    const double shown = f0 > 0.0 ? m * w / f0 : 0.0;
    // With f0 = 100 and m = 2000, the lower limit gives w = 8 and 160 cycles of m, so w shrinks to
    // 8 x 70 / 160 = 3.5 periods.
    if (shown > 70.0) w = std::max(w * 70.0 / shown, 2.5);
    return w;
}

std::array<ExplainerRow, 3> explainer_rows(const P& patch, double f0, double offset) {
    const std::string& mode = patch.str_(Key::mode);
    const double rate = am_freq_for(patch, f0);
    const double wa = window_for_rate(f0, rate);
    // The 2.5-period floor can leave more than 70 cycles: f0 = 100 and rate = 4000 give 100, which
    // is capped at 70 here.
    const double cyc = f0 > 0.0 ? std::min(rate * wa / f0, 70.0) : 0.0;
    const double d = patch.num(Key::amDepth) / 100.0;
    const wave_fn::Fn am_wave = wave_fn::by_name(patch.str_(Key::amWave));
    auto am_shape = [am_wave, cyc, offset](double t) { return am_wave(cyc * (t + offset)); };
    // At d = 1 a shape of -1..1 gives a gain of 0..1; at d = 2 the constant part vanishes and the
    // gain is the shape itself.
    auto gain = [am_shape, d](double t) { return std::clamp(1.0 - d / 2.0 + d / 2.0 * am_shape(t), -1.6, 1.6); };
    const DominantMod dom = ui_dominant_mod(patch, f0);
    const std::string name = graph_name(parse_graph(patch.str_(Key::algoGraph)));

    std::array<ExplainerRow, 3> rows;
    if (mode == "fm") {
        // The row functions share one simulation through the pointer, so copying a row stays cheap
        // and the simulation lives until the last function is gone.
        auto sim = std::make_shared<const FmSim>(patch, f0, window_for_rate(f0, dom.freq_hz), offset);
        const int mods = sim->active_modulators;
        rows[0].label = mods == 0 ? std::string("MODULATION  none, raise a MOD level")
                                  : "MODULATION x" + std::to_string(mods) + " op" + (mods == 1 ? "" : "s") +
                                        "  dominant OP" + std::to_string(dom.op) + " " + freq_text(dom.freq_hz);
        rows[0].accent = 1;
        rows[0].fn = [sim](double t) { return sim->modulation(t); };
        rows[1].label = "CARRIER  OP" + std::to_string(sim->first_carrier) + "  " + freq_text(sim->carrier_freq);
        rows[1].accent = 0;
        rows[1].fn = [sim](double t) { return sim->carrier(t); };
        const int sounding = sim->active_carriers;
        rows[2].label = sounding == 1 ? "OUTPUT = FM, " + name + ": the wave squeezes and stretches"
                        : sounding > 1 ? "OUTPUT = FM, " + name + ": " + std::to_string(sounding) + " carriers summed"
                                       : "OUTPUT  silent: raise OP" + std::to_string(sim->first_carrier) + " LEVEL";
        rows[2].accent = 3;
        rows[2].fn = [sim](double t) { return sim->output(t); };
        return rows;
    }
    if (mode == "am") {
        // The carrier sounds at f0 x the first carrier's ratio.
        auto sim = std::make_shared<const FmSim>(patch, f0, wa, offset);
        const wave_fn::Fn carrier_wave = wave_fn::by_name(patch.str_(Key::carrierWave));
        // wa counts periods of f0, so multiplying by the ratio gives the carrier's own cycles
        // across the window.
        const double carrier_cycles = wa * op_ratio(patch, sim->first_carrier);
        auto carrier = [carrier_wave, carrier_cycles, offset](double t) {
            return carrier_wave(carrier_cycles * (t + offset));
        };
        rows[0] = {"MODULATOR  " + freq_text(rate), 2, am_shape, {}};
        rows[1] = {"CARRIER  " + freq_text(sim->carrier_freq), 0, carrier, {}};
        // The gain bottoms out at 1 - d for a shape of -1, so d = 1.5 reaches -0.5 and inverts the
        // carrier there.
        rows[2].label = d > 1.0 ? "OUTPUT = AM: past 100% the carrier flips phase (ring)"
                                : "OUTPUT = AM: loudness traces the modulator";
        rows[2].accent = 3;
        rows[2].fn = [gain, carrier](double t) { return gain(t) * carrier(t); };
        rows[2].envelope = gain;
        return rows;
    }
    // Two simulations of the same patch differ only in their window: tone is framed by the
    // dominant modulator, shaped by the AM rate. Row 3 must use shaped so that its time axis
    // matches am_shape and gain.
    auto tone = std::make_shared<const FmSim>(patch, f0, window_for_rate(f0, dom.freq_hz), offset);
    auto shaped = std::make_shared<const FmSim>(patch, f0, wa, offset);
    const int mods = tone->active_modulators;
    const int sounding = tone->active_carriers;
    const std::string mod_text = mods == 0 ? std::string("no mod ops")
                                           : std::to_string(mods) + " mod op" + (mods == 1 ? "" : "s");
    rows[0].label = "STEP 1  FM TONE (" + mod_text + " into " + std::to_string(sounding) + " carrier" +
                    (sounding == 1 ? "" : "s") + ")";
    rows[0].accent = 1;
    rows[0].fn = [tone](double t) { return tone->output(t); };
    rows[1] = {"STEP 2  AM MODULATOR  " + freq_text(rate), 2, am_shape, {}};
    rows[2].label = "OUTPUT = AM( FM( carriers ) )";
    rows[2].accent = 3;
    rows[2].fn = [gain, shaped](double t) { return gain(t) * shaped->output(t); };
    rows[2].envelope = gain;
    return rows;
}

void ExplainerFollow::update(const std::bitset<128>& held, double now) noexcept {
    // The first call adds no time, nor does a clock that steps back, and a long pause counts as
    // 0.05 s, so offset moves by at most 0.003 per call.
    const double elapsed = prev_time < 0.0 ? 0.0 : std::clamp(now - prev_time, 0.0, 0.05);
    offset += 0.06 * elapsed;
    prev_time = now;
    const std::bitset<128> fresh = held & ~prev_held;
    // Stored before the early return so that releases are recorded too; otherwise pressing the
    // same key again would not count as new.
    prev_held = held;
    if (fresh.none()) return;
    // Several new notes in one frame: the lowest from 64 up (a melody above a chord), else the lowest.
    int pick = -1;
    for (int n = 64; n < 128 && pick < 0; ++n)
        if (fresh[static_cast<std::size_t>(n)]) pick = n;
    for (int n = 0; n < 64 && pick < 0; ++n)
        if (fresh[static_cast<std::size_t>(n)]) pick = n;
    // Reached only with a new press, so the last note stays shown after its key is released.
    note = pick;
    seen = true;
}

double ExplainerFollow::f0(const TuningTable* tuning) const noexcept {
    if (seen) return shown_key_hz(tuning, note);
    return tuning != nullptr && tuning->mapped(60) ? tuning->hz(60) : 261.63;
}

}  // namespace tessaphon
