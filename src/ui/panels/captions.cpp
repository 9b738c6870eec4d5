// FM and AM captions: a sentence about what the current settings do to the last note.
#include "ui/panels/captions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "state/fmt.h"

namespace tessaphon::ui {

namespace {

// Turns the patch, the last note and an optional tuning into a short text about the FM or the AM
// settings. Both captions get a name and frequency from caption_note, parse the routing out of the
// patch, and work out the modulator, carrier or sideband frequencies to mention. Nothing is kept
// here between calls.
constexpr const char* kPitchClasses[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

bool is_carrier(const Graph& g, int n) {
    for (Op c : g.carriers)
        if (c == n) return true;
    return false;
}

// A self-loop does not count, so an operator that just feeds back on itself is no modulator in the
// caption.
bool modulates_another(const Graph& g, int n) {
    for (const Edge& e : g.edges)
        if (e.from == n && e.to != n) return true;
    return false;
}

// Relies on the ratio keys standing in a row in the catalogue, as the level keys must for
// level_key: operator 3 gives the index of ratio1 plus 2, and n starts at 1.
Key ratio_key(int n) { return static_cast<Key>(key_index(Key::ratio1) + static_cast<std::size_t>(n - 1)); }
Key level_key(int n) { return static_cast<Key>(key_index(Key::lvl1) + static_cast<std::size_t>(n - 1)); }

std::string hz(double x) { return Fmt::format(FmtKind::frequency, x); }

}  // namespace

CaptionNote caption_note(std::optional<std::uint8_t> last_note, const TuningTable* tuning) {
    if (!last_note) return {"C4", tuning != nullptr && tuning->mapped(60) ? tuning->hz(60) : 261.63};
    const int note = *last_note;
    // Note 61 gives 61 % 12 = 1, "C#", and 61 / 12 - 1 = 4, so "C#4".
    return {std::string(kPitchClasses[note % 12]) + std::to_string(note / 12 - 1), shown_key_hz(tuning, note)};
}

double op_idx(const P& patch, const Graph& graph, int n) {
    if (patch.str_(Key::mode) == "am" && !is_carrier(graph, n)) return 0.0;
    // Half the level gives a quarter of the index: 50 makes 13 · 0.25 = 3.25.
    const double level = patch.num(level_key(n)) / 100.0;
    return 13.0 * level * level;
}

std::string cap_fm(const P& patch, std::optional<std::uint8_t> last_note, const TuningTable* tuning) {
    const Graph graph = parse_graph(patch.str_(Key::algoGraph));
    const auto active = active_ops(graph);
    const CaptionNote note = caption_note(last_note, tuning);
    int main_op = 0, modulators = 0;
    // Starting below zero lets a modulator with index 0 become the main one, and on a tie the
    // lower number stays.
    double main_idx = -1.0, total = 0.0;
    for (int n = 1; n <= kOpCount; ++n) {
        if (!active[static_cast<std::size_t>(n)] || !modulates_another(graph, n)) continue;
        const double idx = op_idx(patch, graph, n);
        ++modulators;
        total += idx;
        if (idx > main_idx) {
            main_idx = idx;
            main_op = n;
        }
    }
    std::string out;
    // A single modulator at level 1 adds 0.0013 and is treated as silent, while level 2 adds
    // 0.0052 and passes.
    if (total > 0.005) {
        // A negative offset can push the sum under zero, so it stops at 0 Hz.
        const double f = std::max(note.freq_hz * patch.num(ratio_key(main_op)) + patch.num(Key::fmOffset), 0.0);
        char total_text[32];
        std::snprintf(total_text, sizeof total_text, "%.1f", total);
        out = "At " + note.name + " the main modulator OP" + std::to_string(main_op) + " runs at " + hz(f) +
              " and the total index is " + total_text + ": more index, more sidebands. ";
    } else if (modulators > 0) {
        out = "Every modulator level is zero, so you hear plain carriers. Raise a MOD level to grow sidebands. ";
    }
    out += "The current routing is " + graph_name(graph) + ".";
    for (const Loop& loop : graph.loops)
        if (loop.depth > 0) {
            out += " Feedback pushes sines toward saw and noise.";
            break;
        }
    return out;
}

std::string cap_am(const P& patch, std::optional<std::uint8_t> last_note, const TuningTable* tuning) {
    const CaptionNote note = caption_note(last_note, tuning);
    const double rate = patch.str_(Key::amTrack) == "ratio" ? std::max(note.freq_hz * patch.num(Key::amRatio), 0.01)
                                                            : patch.num(Key::amRateHz);
    // The carrier sounds at the note times the first carrier's ratio, as in the explainer.
    const Graph graph = parse_graph(patch.str_(Key::algoGraph));
    // Without carriers operator 1 stands in, and a ratio of 0 below counts as 1.
    const int first = graph.carriers.empty() ? 1 : graph.carriers.front();
    const double ratio = patch.num(ratio_key(first)) == 0.0 ? 1.0 : patch.num(ratio_key(first));
    // The lower sideband is shown by its distance from zero: a 300 Hz carrier with a 500 Hz rate
    // gives 200 and 800 Hz.
    const double fc = note.freq_hz * ratio;
    std::string out;
    if (rate < 20.0)
        out = hz(rate) + " is below 20 Hz, so you hear it as tremolo, a volume rhythm.";
    else
        out = hz(rate) + " is audio rate, so it fuses into timbre: sidebands at " + hz(std::fabs(fc - rate)) +
              " and " + hz(fc + rate) + " around the carrier at " + hz(fc) + " (" + note.name + ").";
    return out + " Depth past 100% fades the carrier itself, and 200% is ring modulation.";
}

}  // namespace tessaphon::ui
