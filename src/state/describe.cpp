// Describe rules, applied in order; each adds at most one sentence.
#include "state/describe.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "bessel/explainer_model.h"
#include "state/fmt.h"
#include "graph/graph.h"
#include "state/graph_sync.h"

namespace tessaphon {
namespace {

// Turns a patch into a few lines of plain English about how it will sound. describe_current runs a
// fixed series of threshold checks on the patch values, and each check that passes appends a
// sentence to one shared list, which is cut to a maximum length and joined at the end. describe_fm
// and describe_filter append to the same list, so the place of a call sets the place of its
// sentences. The FM sentences take their routing from the parsed graph text, while levels and
// ratios come straight from the patch. Nothing is stored between calls.
constexpr std::array<Key, 6> kLevels = {Key::lvl1, Key::lvl2, Key::lvl3, Key::lvl4, Key::lvl5, Key::lvl6};
// Parallel to kLevels: both are indexed by operator number minus one, so operator 4 finds lvl4 and
// ratio4 at index 3.
constexpr std::array<Key, 6> kRatios = {Key::ratio1, Key::ratio2, Key::ratio3, Key::ratio4, Key::ratio5, Key::ratio6};

// The routing as the engine plays it (the graph, not the older algo number): its name
// ("STACK" .. "ORGAN", "DX7 n" or "CUSTOM"), which operators are heard and which modulate.
struct Routing {
    std::string name;
    // Seven slots let the operator number be the index itself; slot 0 stays false and the loops
    // over these arrays start at 1. One operator can be set in both.
    std::array<bool, 7> carrier{}, modulator{};  // by operator number 1..6
};

// Only the source end of an edge is marked as a modulator; an edge's target is not marked on its
// account.
Routing routing_of(const P& p) {
    const Graph g = parse_graph(p.str_(Key::algoGraph));
    Routing r{graph_name(g), {}, {}};
    for (const Op c : g.carriers) r.carrier[static_cast<std::size_t>(c)] = true;
    for (const Edge& e : g.edges) r.modulator[static_cast<std::size_t>(e.from)] = true;
    return r;
}

// FEEDBACK sets the first loop's depth; a loop whose operators are all at level 0 adds nothing
// (the index envelope wakes silent modulators only when every modulator is silent).
bool first_loop_silent(const P& p) {
    const Graph g = parse_graph(p.str_(Key::algoGraph));
    if (g.loops.empty()) return false;
    auto level = [&](Op k) { return p.num(kLevels[static_cast<std::size_t>(k) - 1]); };
    for (const Op k : g.loops[0].ops)
        if (level(k) > 0.0) return false;
    // Without a positive envelope amount nothing can wake the loop, so silent levels settle the
    // answer.
    if (p.num(Key::fmEnvAmt) <= 0.0) return true;
    // With the envelope active, the loop stays silent only if some modulator has a level of its
    // own. Loop on operator 4 at level 0, operator 2 modulating at level 30: true. With operator 2
    // at 0 as well, the result is false and the usual feedback sentences apply.
    return std::any_of(g.edges.begin(), g.edges.end(), [&](const Edge& e) { return level(e.from) > 0.0; });
}

// Operators 1, 3 and 4 give "1, 3 and 4", two give "1 and 3", and none gives an empty string,
// which is why routing_words leaves out the modulator clause when there are none.
std::string op_list(const std::array<bool, 7>& ops) {
    std::vector<int> n;
    for (int i = 1; i <= 6; ++i)
        if (ops[static_cast<std::size_t>(i)]) n.push_back(i);
    std::string out;
    for (std::size_t i = 0; i < n.size(); ++i) {
        if (i > 0) out += i + 1 == n.size() ? " and " : ", ";
        out += std::to_string(n[i]);
    }
    return out;
}

// "STACK" or "A custom routing (carriers 1 and 3, modulators 2 and 4)".
std::string routing_words(const Routing& r) {
    if (r.name != "CUSTOM") return r.name;
    std::string out = "A custom routing (carrier";
    out += std::count(r.carrier.begin(), r.carrier.end(), true) == 1 ? " " : "s ";
    out += op_list(r.carrier);
    if (std::count(r.modulator.begin(), r.modulator.end(), true) > 0)
        out += std::string(std::count(r.modulator.begin(), r.modulator.end(), true) == 1 ? ", modulator " : ", modulators ") +
               op_list(r.modulator);
    return out + ")";
}

// Ties go toward positive infinity: 2.5 gives 3 and -2.5 gives -2, where std::round would give -3.
double round_half_up(double v) noexcept { return std::floor(v + 0.5); }

// A number with a fixed count of decimals, correctly rounded, locale-free.
std::string fixed(double x, int decimals) {
    // The largest double has 309 digits before the point, so with sign and point there is still
    // ample room for the 0 to 2 decimals asked for here. If the buffer were too short, to_chars
    // would report an error and the result would be "0".
    std::array<char, 352> buf;
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? std::string(buf.data(), r.ptr) : std::string("0");
}

// Rounding comes before printing so that ties go up: 12.5 reads "13", while to_chars alone would
// print the even "12".
std::string rounded(double x) { return fixed(round_half_up(x), 0); }
std::string time_text(double s) { return Fmt::format(FmtKind::time, s); }
std::string freq_text(double hz) { return Fmt::format(FmtKind::frequency, hz); }

std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string_view lfo_target(std::string_view dest) noexcept {
    if (dest == "pitch") return "the pitch (vibrato)";
    if (dest == "tremolo") return "the loudness (tremolo)";
    if (dest == "index") return "the FM index (timbre breathes)";
    if (dest == "depth") return "the AM depth";
    if (dest == "filter") return "the filter";
    return "";
}

// Accepts the same destinations as lfo_target but leaves out the bracketed explanations, so a new
// destination needs an entry in both.
std::string_view lfo2_target(std::string_view dest) noexcept {
    if (dest == "pitch") return "the pitch";
    if (dest == "tremolo") return "the loudness";
    if (dest == "index") return "the FM index";
    if (dest == "depth") return "the AM depth";
    if (dest == "filter") return "the filter";
    return "";
}

// A boundary value belongs to the upper band: exactly 1 is already "vocal", 3 "bright" and 8
// "dense".
std::string_view texture(double index) noexcept {
    if (index < 1) return "a gentle sheen of sidebands";
    if (index < 3) return "a vocal, mid-weight sideband family";
    if (index < 8) return "a bright, brassy wall of sidebands";
    return "a dense, metallic mass of sidebands";
}

using Sentences = std::vector<std::string>;

// Rules 1 to 5: the FM side.
void describe_fm(const P& p, Sentences& out) {
    const Routing route = routing_of(p);
    const auto modulates = [&route](int n) { return route.modulator[static_cast<std::size_t>(n)]; };
    // Leaving here also skips the index envelope and feedback sentences, which would contradict
    // "no FM at all".
    if (route.name == "ORGAN") {
        // Counts only carriers with a level above 0: three carriers at 80, 0 and 50 are described
        // as 2.
        int count = 0;
        for (int n = 1; n <= 6; ++n)
            if (route.carrier[static_cast<std::size_t>(n)] && p.num(kLevels[n - 1]) > 0) ++count;
        out.push_back("ORGAN is additive: " + std::to_string(count) + " plain carrier" + (count == 1 ? "" : "s") +
                      " stacked like drawbars, no FM at all.");
        return;
    }
    double total = 0;
    // Carriers that modulate nothing are left out of the sum, so their levels do not raise the
    // reported index.
    for (int n = 1; n <= 6; ++n)
        if (modulates(n)) total += op_idx(p, n);

    // A total below 0.05 would print as "0.0" with one decimal, so it is described as no
    // modulation instead.
    if (total < 0.05) {
        out.emplace_back("Every modulator level is zero right now, so the FM side is a plain carrier wave.");
    } else {
        out.push_back(routing_words(route) + " at total index " + fixed(total, 1) + ": " +
                      std::string(texture(total)) + ".");
        // Each holds the first match in operator order, so several odd ratios still give at most
        // one sentence of each sort.
        std::optional<double> non_integer, below_one;
        for (int n = 1; n <= 6; ++n) {
            // Nearly silent modulators are passed over, so their ratios do not colour the
            // description.
            if (!modulates(n) || !(op_idx(p, n) > 0.02)) continue;
            double r = p.num(kRatios[n - 1]);
            // A ratio of 0 counts as 1. P::num also returns 0 for an absent key, so a missing
            // ratio lands here too.
            if (r == 0) r = 1;
            // A below-1 ratio is named as such, not again as non-integer: 0.5 with 3.53
            // reads "below-1 (0.50)" then "non-integer 3.53".
            if (r < 0.9) {
                if (!below_one) below_one = r;
            } else if (!non_integer && std::abs(r - round_half_up(r)) > 0.05) {
                // A distance of up to 0.05 from the nearest whole number counts as whole: 2.04
                // passes, 3.53 does not. A ratio of 0.92 is not under 0.9, but it is 0.08 away
                // from 1, so it is stored here.
                non_integer = r;
            }
        }
        const auto non_integer_sentence = [](double r) {
            return "Non-integer ratio " + fixed(r, 2) + " makes those sidebands inharmonic: bell and metal territory.";
        };
        if (below_one) {
            out.push_back("A below-1 ratio (" + fixed(*below_one, 2) +
                          ") plants sidebands UNDER the fundamental: sub-growl.");
            if (non_integer) out.push_back(non_integer_sentence(*non_integer));
        } else if (non_integer) {
            out.push_back(non_integer_sentence(*non_integer));
        } else {
            out.emplace_back("Whole-number ratios keep every sideband harmonic, so the tone stays in tune with itself.");
        }
    }

    if (p.num(Key::fmEnvAmt) >= 15 && total >= 0.001) {
        // The attack time chooses the wording and also which time is quoted: the attack for a
        // swell, the decay for a strike.
        if (p.num(Key::fmEnvAtk) > 0.05)
            out.push_back("Brightness swells in over " + time_text(p.num(Key::fmEnvAtk)) + ", brass-style, then eases back.");
        else
            out.push_back("The index envelope spikes at the attack and decays in " + time_text(p.num(Key::fmEnvDec)) +
                          ": the pluck or strike.");
    }
    const double fb = p.num(Key::fb);
    // Must come before the two strength tiers, which would otherwise promise hiss or rasp from a
    // loop that is not heard. Below 10 no feedback sentence is written.
    if (fb >= 10 && first_loop_silent(p)) {
        out.push_back("Feedback (" + rounded(fb) + "%) changes nothing here: its loop runs through silent operators.");
        return;
    }
    // The tiers compare the unrounded value while the text shows the rounded one, so 49.6 prints
    // "50%" in the milder sentence.
    if (fb >= 50)
        out.push_back("Heavy feedback (" + rounded(fb) + "%) pushes operator 4 into noise: hiss, rattle, air.");
    else if (fb >= 10)
        out.push_back("Feedback (" + rounded(fb) + "%) leans the sine toward saw: extra rasp.");
}

// Rule 11: up to three clauses in one sentence.
void describe_filter(const P& p, Sentences& out) {
    std::vector<std::string> clauses;
    const std::string& type = p.str_(Key::fltType);
    const double cutoff = p.num(Key::cutoff);
    // Bandpass and notch give a clause at every cutoff. Highpass needs a cutoff above 80, and all
    // other types, an absent one included, share the last branch and need one below 6000.
    if (type == "highpass") {
        if (cutoff > 80) clauses.push_back("a highpass thinning out everything below " + freq_text(cutoff));
    } else if (type == "bandpass") {
        clauses.push_back("a bandpass keeping only a band around " + freq_text(cutoff));
    } else if (type == "notch") {
        clauses.push_back("a notch cutting out a band around " + freq_text(cutoff));
    } else if (cutoff < 6000) {
        clauses.push_back(std::string(type == "lp24" ? "a steep LP24" : "the filter") + " closed to " + freq_text(cutoff));
    }
    if (p.num(Key::res) >= 4) clauses.push_back("resonance ringing at the edge (Q " + fixed(p.num(Key::res), 1) + ")");
    const double env = p.num(Key::fltEnvAmt);
    // Sweeps in both directions count. Only the plus sign is added by hand, since a negative
    // number brings its own: 450 reads "+450" and -450 reads "-450".
    if (std::abs(env) >= 300)
        clauses.push_back(std::string("a filter envelope sweeping ") + (env > 0 ? "+" : "") + rounded(env) +
                          " cents and settling in " + time_text(p.num(Key::fltEnvDec)) + " (the wah)");
    // Also guards the clauses[0] access below.
    if (clauses.empty()) return;
    std::string s = clauses[0];
    for (std::size_t i = 1; i < clauses.size(); ++i) s += ", " + clauses[i];
    // Each clause starts in lower case because it may land in the middle of the sentence;
    // whichever comes first is capitalised here.
    if (s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    out.push_back(s + ".");
}

}  // namespace

// Returns one sentence per line, with no newline after the last.
std::string describe_current(const P& p) {
    Sentences out;
    const std::string_view mode = p.str_(Key::mode);
    // Only the exact "am" switches the FM text off and only the exact "fm" the AM text, so any
    // other value, an empty one included, gets both.
    const bool fm_on = mode != "am";
    const bool am_on = mode != "fm";

    if (fm_on) describe_fm(p, out);

    const double pitch = p.num(Key::pitchAmt);
    // A fall and a rise share one threshold; the rise is negated for printing, so -1200 reads
    // "rises 1200 cents".
    if (std::abs(pitch) >= 300) {
        if (pitch > 0)
            out.push_back("Pitch starts +" + rounded(pitch) + " cents up and drops into place in " +
                          time_text(p.num(Key::pitchDec)) + ": the drum-knock transient.");
        else
            out.push_back("Pitch rises " + rounded(-pitch) + " cents INTO every note over " +
                          time_text(p.num(Key::pitchDec)) + ": the hoover swoop.");
    }

    // Zero or absent means one voice. The value is rounded before the test, so 1.4 says nothing
    // and 1.5 is reported as x2.
    const double uni = p.num(Key::uni) == 0 ? 1.0 : round_half_up(p.num(Key::uni));
    if (uni > 1)
        out.push_back("UNISON x" + fixed(uni, 0) + " with " + rounded(p.num(Key::det)) +
                      " cents detune: copies beat into a swarm, spread " + rounded(p.num(Key::width)) +
                      "% across stereo.");

    if (p.num(Key::sub) >= 10)
        out.push_back("A sub sine one octave down carries the weight (" + rounded(p.num(Key::sub)) + "%).");

    const std::string_view vmode = p.str_(Key::vMode);
    if (!vmode.empty() && vmode != "poly") {
        const double glide = p.num(Key::glide);
        out.push_back(upper_ascii(vmode) + ": one voice at a time" +
                      (glide > 0.005 ? ", gliding " + time_text(glide) + " between overlapping notes" : "") + ".");
    }

    if (am_on && p.num(Key::amDepth) >= 10) {
        // A ratio has no fixed rate, so it is quoted for middle C, 261.63 Hz: ratio 2 reads as
        // about 523 Hz. The 0.01 floor keeps a zero ratio from giving a rate of zero.
        const double rate = p.str_(Key::amTrack) == "ratio" ? std::max(p.num(Key::amRatio) * 261.63, 0.01)
                                                            : p.num(Key::amRateHz);
        const std::string f = freq_text(rate);
        // Rate is tested before depth, so a slow rate is tremolo even at full depth; ring
        // modulation needs at least 20 Hz and a depth of 180 or more.
        if (rate < 20)
            out.push_back("AM at " + f + " is tremolo: the loudness breathes as rhythm.");
        else if (p.num(Key::amDepth) < 180)
            out.push_back("AM at " + f + " splits every partial into sidebands " + f + " either side.");
        else
            out.push_back("Ring modulation: the carrier is suppressed, only sidebands " + f + " either side remain.");
    }

    describe_filter(p, out);

    if (p.num(Key::drive) >= 10) {
        const std::string_view type = p.str_(Key::charType);
        // Any type other than "fold" or "crush", an absent one included, gets the tube wording.
        const std::string_view what =
            type == "fold"    ? "FOLD wraps the waveform back on itself, minting harmonics plain saturation cannot reach"
            : type == "crush" ? "CRUSH quantizes the wave into staircase grit"
                              : "tube drive saturates and glues the harmonics";
        out.push_back(std::string(what) + " (" + rounded(p.num(Key::drive)) + "%).");
    }

    const double tilt = p.num(Key::tilt);
    if (std::abs(tilt) >= 2)
        out.push_back(std::string("The tilt EQ leans the whole sound ") + (tilt < 0 ? "dark" : "bright") + " (" +
                      (tilt > 0 ? "+" : "") + fixed(tilt, 1) + " dB).");

    if (p.num(Key::choMix) >= 10) out.emplace_back("Chorus doubles it into an ensemble and widens the stereo.");
    if (p.num(Key::lfoAmt) >= 10)
        out.push_back("LFO 1 wobbles " + std::string(lfo_target(p.str_(Key::lfoDest))) + " at " +
                      fixed(p.num(Key::lfoRate), 1) + " Hz.");
    if (p.num(Key::lfo2Amt) >= 10)
        out.push_back(std::string("LFO 2 ") +
                      (p.str_(Key::lfo2Wave) == "sh" ? "steps randomly (sample-and-hold)" : "wobbles") + " " +
                      std::string(lfo2_target(p.str_(Key::lfo2Dest))) + " at " + fixed(p.num(Key::lfo2Rate), 1) +
                      " Hz.");
    if (p.num(Key::drift) >= 10)
        out.emplace_back("DRIFT random-walks the operator levels, so the timbre never sits still.");
    if (p.num(Key::pumpAmt) >= 10)
        out.emplace_back("PUMP ducks the mix on every arp beat: the sidechain breathing of house and techno.");
    if (p.num(Key::dlyMix) >= 10)
        out.push_back("Echoes every " + time_text(p.num(Key::dlyTime)) + " trail behind each note.");
    if (p.num(Key::verbMix) >= 25)
        out.push_back("A " + time_text(p.num(Key::verbSize)) + " reverb" +
                      (p.num(Key::verbDamp) >= 50 ? " with dark, damped tails" : "") + " sets the room.");

    // Runs after all the rules, since it depends on how many spoke. It also guarantees that a
    // patch which triggers none of them still gets a sentence.
    if (out.size() < 2)
        out.push_back("The carrier is a " + p.str_(Key::carrierWave) +
                      " wave, and almost everything else is parked: from here, every knob you raise becomes an audible "
                      "ingredient.");

    std::string text;
    // Sentences past the limit are dropped from the end, so the order of the checks above is also
    // their priority: in a busy patch the echo and reverb lines go first.
    for (std::size_t i = 0; i < out.size() && i < kMaxDescribeSentences; ++i) {
        if (i > 0) text += '\n';
        text += out[i];
    }
    return text;
}

}  // namespace tessaphon
