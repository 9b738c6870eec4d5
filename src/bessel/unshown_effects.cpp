// Captions for the parts of a sound the sustained-spectrum prediction leaves out. The
// amounts are the engine's: an LFO at 100 % swings the pitch 150 cents, the loudness 45 %,
// the cutoff 3600 cents; the index envelope peaks at fmEnvAmt / 100 x 12 radians.
#include "bessel/unshown_effects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bessel/predict_strike.h"
#include "graph/graph.h"

namespace tessaphon {
namespace {

// The format must consume exactly one double, since v is the single argument passed. A negative
// result from snprintf yields an empty string.
std::string num_text(const char* format, double v) {
    char buf[48];
    const int n = std::snprintf(buf, sizeof buf, format, v);
    return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// "5.5 Hz", or the tempo division when the LFO is synced.
std::string lfo_rate_text(const P& p, int n) {
    // An empty sync is read like "off", so a free-running LFO at rate 5.5 gives "5.5 times a
    // second". Here and in the helpers below, n == 1 picks the first LFO's keys and other values
    // pick the second's.
    const std::string& sync = p.str_(n == 1 ? Key::lfo1Sync : Key::lfo2Sync);
    if (!sync.empty() && sync != "off") return "in time with the tempo (" + sync + ")";
    return num_text("%.1f", p.num(n == 1 ? Key::lfoRate : Key::lfo2Rate)) + " times a second";
}

double lfo_amount(const P& p, int n) noexcept { return p.num(n == 1 ? Key::lfoAmt : Key::lfo2Amt) / 100.0; }
const std::string& lfo_dest(const P& p, int n) noexcept { return p.str_(n == 1 ? Key::lfoDest : Key::lfo2Dest); }

// An empty result means there is nothing to say, and unshown_effects drops it.
std::string lfo_caption(const P& p, int n) {
    const double a = lfo_amount(p, n);
    if (a <= 0.0) return {};
    const std::string& dest = lfo_dest(p, n);
    const std::string who = "LFO " + std::to_string(n) + " ";
    const std::string rate = lfo_rate_text(p, n);
    // The amount is a fraction here, so 20 % gives 0.2 x 150 = 30 cents.
    if (dest == "pitch")
        return who + "swings the pitch \u00b1" + num_text("%.0f", a * 150.0) + " cents " + rate +
               " (vibrato): every line wobbles around its bar.";
    if (dest == "tremolo")
        return who + "swings the loudness \u00b1" + num_text("%.0f", a * 45.0) + " % " + rate +
               " (tremolo): the bars show the average.";
    if (dest == "index") {
        // In mode "am" there is no FM index to sweep, so this routing gets no caption; mode "fm"
        // silences the AM depth routing below in the same way.
        if (p.str_(Key::mode) == "am") return {};
        return who + "sweeps the FM index " + rate + ": the sidebands grow and shrink around the bars.";
    }
    if (dest == "depth") {
        if (p.str_(Key::mode) == "fm") return {};
        return who + "sweeps the AM depth " + rate + ": the AM sidebands breathe.";
    }
    if (dest == "filter")
        return who + "sweeps the cutoff \u00b1" + num_text("%.0f", a * 3600.0) + " cents " + rate +
               ": the upper lines come and go.";
    // A destination with no caption of its own ends here, even with the amount above zero.
    return {};
}

}  // namespace

// A negative amount is clamped to 0, matching the caption, which is left out at or below zero.
double lfo_vibrato_cents(const P& p, int n) noexcept {
    return lfo_dest(p, n) == "pitch" ? std::max(lfo_amount(p, n), 0.0) * 150.0 : 0.0;
}

// Returns a fraction where the caption prints percent: an amount of 20 % gives 0.09 here and "9 %"
// there. Keep 0.45 and the caption's 45 in step.
double lfo_tremolo_depth(const P& p, int n) noexcept {
    return lfo_dest(p, n) == "tremolo" ? std::max(lfo_amount(p, n), 0.0) * 0.45 : 0.0;
}

std::vector<std::string> unshown_effects(const P& p, double /*f0*/) {
    std::vector<std::string> out;
    for (int n = 1; n <= 2; ++n)
        if (std::string c = lfo_caption(p, n); !c.empty()) out.push_back(std::move(c));

    // The sign picks the wording and fabs the number: -1200 reads "1200 cents low". Swings under
    // one cent are left out, and the 0.01 floor keeps the time from printing as 0.00.
    if (const double cents = p.num(Key::pitchAmt); std::fabs(cents) >= 1.0)
        out.push_back("The pitch envelope starts every note " + num_text("%.0f", std::fabs(cents)) + " cents " +
                      (cents < 0 ? "low" : "high") + " and slides into place within about " +
                      num_text("%.2f", std::max(p.num(Key::pitchDec), 0.01)) + " s: the bars show where it settles.");

    // strike_index is 0 in mode "am", so the threshold also keeps this caption out of AM patches.
    if (const double peak = strike_index(p); peak >= 0.01)
        out.push_back("The index envelope strikes every note with " + num_text("%.1f", peak) +
                      " more index, gone within about " + num_text("%.2f", std::max(p.num(Key::fmEnvDec), 0.01)) +
                      " s: the short ticks show the strike, the bars the sustain.");

    // Both conditions matter: with zero detune the copies have no spread to smear a line.
    if (const double copies = p.num(Key::uni); copies > 1.0 && p.num(Key::det) > 0.0)
        out.push_back(num_text("%.0f", copies) + " unison copies " + num_text("%.0f", p.num(Key::det)) +
                      " cents apart smear every line into a narrow band.");

    if (p.str_(Key::mode) != "am") {
        const Graph graph = parse_graph(p.str_(Key::algoGraph));
        // Operators count from 1, so operator 1 maps to lvl1 itself. The arithmetic needs the
        // level keys to stay consecutive in Key.
        auto level = [&](Op k) { return p.num(static_cast<Key>(static_cast<int>(Key::lvl1) + k - 1)); };
        // The index envelope wakes silent modulators only when every modulator is silent.
        const bool envelope_wakes_silent = p.num(Key::fmEnvAmt) > 0.0 &&
                                           std::none_of(graph.edges.begin(), graph.edges.end(),
                                                        [&](const Edge& e) { return level(e.from) > 0.0; });
        // Both branches that add a caption leave the loop, so a patch gets at most one feedback
        // sentence however many loops its graph has.
        for (const Loop& loop : graph.loops) {
            // One operator with a level above zero is enough to make the loop count as sounding,
            // and a loop without operators is not called silent.
            const bool silent = !loop.ops.empty() && !envelope_wakes_silent &&
                                std::all_of(loop.ops.begin(), loop.ops.end(), [&](Op k) { return !(level(k) > 0.0); });
            if (loop.depth >= 1 && silent) {
                out.push_back("Feedback (" + num_text("%.0f", loop.depth) +
                              "%) changes nothing here: its loop runs through silent operators.");
                break;
            }
            // Full depth is 3.2 radians. A depth of 1 % gives beta 0.032 and a line of 0.016,
            // below 0.0316, so it is reported as faint; 2 % gives 0.032 and is not.
            const double beta = loop.depth / 100.0 * 3.2;
            const bool carrier_self_loop =
                loop.ops.size() == 1 && std::find(graph.carriers.begin(), graph.carriers.end(), loop.ops.front()) !=
                                            graph.carriers.end();  // drawn exactly
            if (loop.depth >= 1 && beta / 2.0 < kAudibleFeedbackLine && !carrier_self_loop) {
                out.push_back("Feedback this low adds only faint harmonics (below -30 dB), not drawn.");
                break;
            }
        }
    }

    if (p.num(Key::drive) > 0.0)
        out.push_back("CHARACTER drive adds harmonics of every line and their mixtures; they are not among the bars.");
    return out;
}

}  // namespace tessaphon
