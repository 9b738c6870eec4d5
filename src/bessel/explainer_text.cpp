// per_sec, freq_text, formula_text and ex_text_segments.
#include "bessel/explainer_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bessel/explainer_model.h"
#include "bessel/predict_strike.h"
#include "bessel/unshown_effects.h"
#include "graph/graph.h"

namespace tessaphon {
namespace {

// Puts a patch's current numbers into words: short rate and frequency texts, a one-line formula,
// and an explanation cut into plain and highlighted pieces. The small formatters at the top feed
// both larger builders, which read the patch afresh on each call and keep no state. Both branch on
// the mode, treating whatever is neither fm nor am as the two combined, and both take a summed
// modulation index of 0.005 or less as no FM. For the explanation, the main story comes first and
// sentences about further movement are appended after it.
std::string printf_text(const char* format, double value) {
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, format, value);
    return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// floor(x + 0.5) as a whole number without a decimal point.
std::string whole(double x) {
    // Halves go up: 2.5 becomes 3, where the format alone would typically round to the even 2.
    return printf_text("%.0f", std::floor(x + 0.5) + 0.0);
}

std::string grouped(long long v) {
    std::string digits = std::to_string(v < 0 ? -v : v);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three: 12346 gets
        // one at i = 2, giving 12,346. The i > 0 test stops 123 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return v < 0 ? "-" + out : out;
}

std::string plus_note(const P& patch) {
    int g = 0;
    for (int k = 0; k < 6; ++k)
        if (patch.num(static_cast<Key>(static_cast<int>(Key::lvl1) + k)) > 0.0) ++g;
    // The formula already shows one carrier, plus one modulator when there is FM, so those are
    // taken off the count. Four raised levels with FM leave 2 more operators. The loop above needs
    // the six level keys to be consecutive from lvl1.
    const int n = ui_sum_mod_idx(patch) > 0.005 ? g - 2 : g - 1;
    if (n <= 0) return {};
    return "  plus " + std::to_string(n) + " more operator" + (n == 1 ? "" : "s");
}

}  // namespace

std::string per_sec(double rate) {
    // Tested before rounding, so 19.96 still takes this branch and reads 20.0, while exactly 20
    // reads 20.
    if (rate < 20.0) return printf_text("%.1f", rate) + " times every second";
    return grouped(std::llround(rate)) + " times every second";
}

std::string freq_text(double x) {
    // The unit is chosen from the unrounded value: 1500 gives 1.50 kHz, but 999.6 gives 1000 Hz.
    // From 100 up to 1000 decimals are dropped, so 261.63 reads 262 Hz.
    if (x >= 1000.0) return printf_text("%.2f", x / 1000.0) + " kHz";
    if (x >= 100.0) return whole(x) + " Hz";
    // One decimal is finer than the ear and the spectrum resolve; "20.0" reads as "20".
    std::string t = printf_text("%.1f", x);
    // Only a trailing .0 is cut: 55.0 becomes 55 and 82.4 stays. A value such as 99.96 is first
    // printed as 100.0 and then reads 100.
    if (t.size() > 2 && t.compare(t.size() - 2, 2, ".0") == 0) t.resize(t.size() - 2);
    return t + " Hz";
}

namespace {

// The formula's name of a wave: "sin", "tri", "sqr", "saw" (anything unknown).
const char* wave_short_name(const std::string& wave) noexcept {
    if (wave == "sine") return "sin";
    if (wave == "triangle") return "tri";
    if (wave == "square") return "sqr";
    return "saw";
}

}  // namespace

std::string formula_text(const P& patch, double f0) {
    const std::string& mode = patch.str_(Key::mode);
    const DominantMod dom = ui_dominant_mod(patch, f0);
    const double d = patch.num(Key::amDepth) / 100.0;
    // Splits the AM gain into a constant a and a swing b: 100% depth prints 0.50 + 0.50·m(t), and
    // 200% prints 0.00 + 1.00·m(t). The limit keeps a from going negative at greater depths.
    const double b = d * 0.5;
    const double a = std::max(1.0 - b, 0.0);
    const Graph graph = parse_graph(patch.str_(Key::algoGraph));
    // A graph without carriers falls back to operator 1, since front() on an empty list is
    // undefined.
    const int first = graph.carriers.empty() ? 1 : graph.carriers.front();
    // The carrier sounds at f0 x its ratio in every mode.
    const std::string fc = whole(f0 * op_ratio(patch, first));
    // The formula names the waves that sound: sin, tri, sqr or saw of a phase.
    const std::string cw = wave_short_name(patch.str_(Key::carrierWave));
    const std::string mw = wave_short_name(patch.str_(Key::fmWave));
    const std::string am_part = "y(t) = [ " + printf_text("%.2f", a) + " + " + printf_text("%.2f", b) + "·m(t) ] × ";
    if (mode == "fm") {
        // Same limit as in plus_note, so the formula drops the modulator term exactly when
        // plus_note takes off one operator instead of two. Writing it as a negated comparison also
        // sends a NaN index here.
        if (!(ui_sum_mod_idx(patch) > 0.005)) return "y(t) = " + cw + "( 2π·" + fc + "·t )" + plus_note(patch);
        const std::string fm = whole(dom.freq_hz);
        return "y(t) = " + cw + "( 2π·" + fc + "·t + " + printf_text("%.1f", dom.index) + "·" + mw + "( 2π·" + fm +
               "·t ) )" + plus_note(patch) + "    sidebands: fc ± n·fm = " + fc + " ± n·" + fm + " Hz";
    }
    // A sine modulator needs no note; other waves are spelled out because am_part shows only m(t).
    // Both formulas with AM append this.
    const std::string m_note =
        patch.str_(Key::amWave) == "sine" ? "" : std::string("    m(t) = ") + wave_short_name(patch.str_(Key::amWave));
    if (mode == "am") {
        // Here fm is the rate of the AM modulator, not the dominant FM modulator's frequency used
        // in the fm branch.
        const std::string fm = whole(am_freq_for(patch, f0));
        return am_part + cw + "( 2π·" + fc + "·t )    sidebands: " + fc + " ± " + fm + " Hz" + m_note;
    }
    // The combined formula keeps fc and fm as symbols; its numbers are the AM gain, the dominant
    // index and the count of further operators.
    return am_part + cw + "( 2π·fc·t + " + printf_text("%.1f", dom.index) + "·" + mw + "( 2π·fm·t ) )" +
           plus_note(patch) + m_note;
}

namespace {

// Builds the main story as consecutive pieces, so a sentence is split wherever a word needs an
// accent and the spaces around that word belong to the plain pieces. The fm and am branches return
// early, which leaves the end of the function to the combined mode.
std::vector<Seg> base_segments(const P& patch, double f0) {
    const std::string& mode = patch.str_(Key::mode);
    const Graph graph = parse_graph(patch.str_(Key::algoGraph));
    const std::string name = graph_name(graph);
    const double w = ui_dominant_mod(patch, f0).freq_hz;
    const double s = ui_sum_mod_idx(patch);
    const double rate = am_freq_for(patch, f0);
    std::vector<Seg> out;
    auto plain = [&out](std::string t) { out.push_back({std::move(t), false, 0}); };
    auto mark = [&out](std::string t, std::uint8_t accent) { out.push_back({std::move(t), true, accent}); };

    const double vibrato = std::max(lfo_vibrato_cents(patch, 1), lfo_vibrato_cents(patch, 2));
    if (mode == "fm") {
        // Must come before the plain no-FM case, which claims that no pitch is moving; with a
        // pitch LFO running that would be untrue.
        if (s <= 0.005 && vibrato > 0.0) {
            // A pitch LFO is still pitch being pushed around, just slowly.
            const int n = lfo_vibrato_cents(patch, 1) > 0.0 ? 1 : 2;
            plain("No FM right now, but LFO " + std::to_string(n) + " swings the ");
            mark("carrier", kAccentCarrier);
            plain("’s pitch ±" + whole(vibrato) + " cents " +
                  per_sec(patch.num(n == 1 ? Key::lfoRate : Key::lfo2Rate)) +
                  ", slow enough to hear as movement: that is vibrato. Raise a MOD level and a ");
            mark("modulator", kAccentFm);
            plain(" wiggles the pitch hundreds of times faster, into sidebands.");
        } else if (s <= 0.005) {
            plain("No pitch is being pushed around right now: every MOD level is zero, so you hear plain ");
            mark("carrier", kAccentCarrier);
            plain(" tones, which is additive synthesis");
            // Advice to raise a MOD level makes sense only if the graph has an edge for a
            // modulator to act through; without edges the text points to the LEVEL knobs.
            if (!graph.edges.empty()) {
                plain(". Raise a MOD level and the ");
                mark("modulator", kAccentFm);
                plain(" starts bending the pitch into sidebands.");
            } else {
                plain(", and that is exactly what ORGAN is for: four plain tones stacked like drawbars. "
                      "Balance them with the LEVEL knobs.");
            }
        } else if (w >= 20.0) {
            // From 20 Hz up the modulation is described as tone color, below it as vibrato.
            // per_sec changes format at the same value, so this branch prints a whole number and
            // the vibrato branch one decimal.
            plain("Each ");
            mark("modulator", kAccentFm);
            plain(" pushes its ");
            mark("carrier", kAccentCarrier);
            plain("\u2019s pitch up and down, here " + per_sec(w) +
                  ". Far too fast to hear as vibrato, so your ear hears tone color instead: sidebands at fc ± n×fm. "
                  "The " + name + " algorithm decides who modulates whom, and each LEVEL sets that operator\u2019s "
                  "index: more index, more sidebands, brighter and eventually metallic. The ");
            mark("output", kAccentOutput);
            plain(" wave below is squeezed and stretched in time, which is exactly what FM is.");
        } else {
            plain("The ");
            mark("modulator", kAccentFm);
            plain(" is wiggling the ");
            mark("carrier", kAccentCarrier);
            plain("\u2019s pitch only " + per_sec(w) +
                  ", slow enough to hear as movement: that is vibrato. FM only becomes a new timbre when the "
                  "wiggle is faster than about 20 Hz, so raise a RATIO or play higher.");
        }
        return out;
    }
    if (mode == "am") {
        plain("The ");
        mark("modulator", kAccentAm);
        plain(" turns the ");
        mark("carrier", kAccentCarrier);
        // The same 20 Hz boundary as for FM, here between two sidebands and audible tremolo.
        if (rate >= 20.0) {
            plain("\u2019s volume up and down " + per_sec(rate) +
                  ", too fast to follow as loudness, so it fuses into timbre: two sidebands appear at fc \u2212 fm "
                  "and fc + fm. Depth sets how strong they are. Past 100% the carrier itself starts to disappear, "
                  "and at 200% only the sidebands remain: ring modulation. The dashed line on the ");
            mark("output", kAccentOutput);
            plain(" is the modulator shaping the loudness.");
        } else {
            plain("\u2019s volume up and down " + per_sec(rate) +
                  ". Below roughly 20 Hz your ear follows each swell as tremolo, a rhythm. Push Rate past 20 Hz "
                  "and the pulses fuse into a steady tone with new frequencies inside it.");
        }
        return out;
    }
    plain("Both machines at once. ");
    mark("FM", kAccentFm);
    plain(" (" + name + ") shapes the tone first by wiggling the carrier pitches (sidebands at fc ± n×fm), then ");
    mark("AM", kAccentAm);
    plain(" shapes the result\u2019s volume on top: slow AM adds rhythm, fast AM splits every FM partial into more "
          "sidebands. This corner is where the strange sounds live.");
    return out;
}

// Sentences about what else moves the sound: vibrato and tremolo beside the main story,
// the pitch envelope, non-sine carriers and the index envelope's strike.
void append_extras(const P& patch, std::vector<Seg>& out) {
    auto plain = [&out](std::string t) { out.push_back({std::move(t), false, 0}); };
    const std::string& mode = patch.str_(Key::mode);
    // In fm mode with no index, base_segments has already told the vibrato story, so repeating it
    // for either LFO is suppressed. Tremolo is still reported.
    const bool fm_vibrato_told = mode == "fm" && ui_sum_mod_idx(patch) <= 0.005;
    for (int n = 1; n <= 2; ++n) {
        const Key rate = n == 1 ? Key::lfoRate : Key::lfo2Rate;
        if (const double c = lfo_vibrato_cents(patch, n); c > 0.0 && !fm_vibrato_told)
            plain(" LFO " + std::to_string(n) + " also swings the pitch ±" + whole(c) + " cents " +
                  per_sec(patch.num(rate)) + ": vibrato.");
        // The depth is a fraction, shown as a percentage: 0.25 reads ±25 %.
        if (const double d = lfo_tremolo_depth(patch, n); d > 0.0)
            plain(" LFO " + std::to_string(n) + " swings the loudness ±" + whole(d * 100.0) + " % " +
                  per_sec(patch.num(rate)) + ": tremolo.");
    }
    // Amounts under one cent are left out. The sign goes into the word, so -200 reads as 200 cents
    // low.
    if (const double cents = patch.num(Key::pitchAmt); std::fabs(cents) >= 1.0)
        plain(std::string(" Every note also swoops: the pitch envelope starts it ") + whole(std::fabs(cents)) +
              " cents " + (cents < 0 ? "low" : "high") + " and slides it into place.");
    const std::string& wave = patch.str_(Key::carrierWave);
    if (wave != "sine") {
        // Unknown names become sawtooth, matching the saw fallback in wave_short_name, so formula
        // and sentence name the same wave.
        const char* name = wave == "triangle" ? "triangle" : wave == "square" ? "square" : "sawtooth";
        plain(std::string(" The carriers are ") + name +
              " waves, so each already holds a row of harmonics before any modulation.");
    }
    // strike_index scales the envelope amount to radians of index, 50 giving 6, and 0.01 is the
    // same limit below which predict_strike returns an empty prediction.
    if (mode != "am" && strike_index(patch) >= 0.01)
        plain(" The index envelope strikes each note with extra index, so the attack is brighter than the sustain.");
}

}  // namespace

std::vector<Seg> ex_text_segments(const P& patch, double f0) {
    // The order matters: the extra sentences begin with a space and words such as "also", so they
    // read correctly only after the main story.
    std::vector<Seg> out = base_segments(patch, f0);
    append_extras(patch, out);
    return out;
}

}  // namespace tessaphon
