// Ranks the differing controls by how much the ear notices them (the kind of control, then
// how far it moved along its knob) and words the first three.
#include "ui/patch/compare_text.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "graph/graph.h"
#include "state/fmt.h"
#include "ui/panels/control_table.h"

namespace tessaphon::ui {

namespace {

// How audible a change of this control is, before its size counts.
double weight(Key k) {
    // The caller multiplies this by 0.5 to 1.5 for the distance moved, so a big move of a light
    // control can outrank a nudge of a heavy one: cutoff moved a tenth of its travel scores 80 *
    // 0.6 = 48, res across its full travel 50 * 1.5 = 75.
    switch (k) {
        case Key::mode: return 100;
        case Key::algoGraph: return 90;
        case Key::fltType: return 85;
        case Key::cutoff: return 80;
        case Key::carrierWave: case Key::fmWave: return 75;
        case Key::lvl1: case Key::lvl2: case Key::lvl3: case Key::lvl4: case Key::lvl5: case Key::lvl6: return 70;
        case Key::ratio1: case Key::ratio2: case Key::ratio3: case Key::ratio4: case Key::ratio5: case Key::ratio6:
            return 65;
        case Key::fb: return 60;
        case Key::volume: return 55;
        case Key::res: case Key::drive: return 50;
        case Key::atk: case Key::dec: case Key::sus: case Key::rel: return 40;
        case Key::verbMix: case Key::dlyMix: case Key::choMix: return 35;
        default: return 20;
    }
}

std::string shown(const KnobSpec& spec, const PVal& v) {
    // A value that matches no option, or an option without a label, falls through to the plain
    // number or text below.
    if (spec.is_choice()) {
        if (const auto i = option_index(spec, v); i && *i < spec.option_labels.size())
            return std::string(spec.option_labels[*i]);
    }
    if (const double* x = std::get_if<double>(&v)) return Fmt::format(spec.fmt_kind(), *x);
    return std::get<std::string>(v);
}

std::string_view direction(Key k, bool up) {
    switch (k) {
        // The words carry their own ": ", so the caller can append the result untested; keys
        // without a wording add nothing.
        case Key::cutoff: return up ? ": brighter" : ": darker";
        case Key::volume: return up ? ": louder" : ": quieter";
        case Key::verbMix: case Key::dlyMix: case Key::choMix: return up ? ": wetter" : ": drier";
        case Key::drive: return up ? ": grittier" : ": cleaner";
        case Key::fb: return up ? ": rougher" : ": smoother";
        case Key::atk: return up ? ": softer start" : ": sharper start";
        case Key::rel: return up ? ": longer tail" : ": shorter tail";
        default: return "";
    }
}

struct Change {
    double score;
    std::string line;
};

}  // namespace

std::string compare_text(const P& from, const P& to) {
    std::vector<Change> changes;
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        const Key k = static_cast<Key>(i);
        if (k == Key::algo) continue;  // the routing says it
        const auto a = from.get(k), b = to.get(k);
        // A key that either patch lacks is skipped, since there would be no pair of values to
        // word.
        if (a == b || !a || !b) continue;
        if (k == Key::algoGraph) {
            const std::string na = graph_name(parse_graph(std::get<std::string>(*a)));
            const std::string nb = graph_name(parse_graph(std::get<std::string>(*b)));
            // Two different graph texts can share one name; "X -> X" would tell nothing, so that
            // case reads "rewired". The score is the bare weight, without a distance factor.
            changes.push_back({weight(k), na == nb ? "routing " + nb + " rewired" : "routing " + na + " -> " + nb});
            continue;
        }
        const KnobSpec* spec = knob_spec(key_name(k));
        if (spec == nullptr) continue;
        // Choices and texts have no distance, so they count as a full move and get the factor 1.5.
        double moved = 1.0;
        bool up = false;
        const double* xa = std::get_if<double>(&*a);
        const double* xb = std::get_if<double>(&*b);
        if (xa != nullptr && xb != nullptr && spec->is_continuous()) {
            // Distance is measured in knob position, not in units, so controls with different
            // ranges compare fairly: from 0.25 to 0.75 gives 0.5, a factor of 1.0.
            moved = std::min(1.0, std::fabs(knob_norm(*spec, *xb) - knob_norm(*spec, *xa)));
            up = *xb > *xa;
        }
        std::string label = k == Key::cutoff ? std::string("filter open") : [&] {
            std::string l(spec->label);
            // The unsigned char parameter matters: tolower is undefined for negative char values.
            std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return std::tolower(c); });
            return l;
        }();
        std::string line = label + " " + shown(*spec, *a) + " -> " + shown(*spec, *b);
        if (xa != nullptr && xb != nullptr) line += direction(k, up);
        changes.push_back({weight(k) * (0.5 + moved), std::move(line)});
    }
    // Stable, so equal scores stay in catalogue order and the text is the same each time.
    std::stable_sort(changes.begin(), changes.end(), [](const Change& x, const Change& y) { return x.score > y.score; });
    std::string out;
    for (std::size_t i = 0; i < changes.size() && i < 3; ++i) {
        if (i > 0) out += '\n';
        out += changes[i].line;
    }
    // Joined to the third line without a newline, which keeps the three-line limit: five changes
    // end in " (+2 more)".
    if (changes.size() > 3) out += " (+" + std::to_string(changes.size() - 3) + " more)";
    return out;
}

}  // namespace tessaphon::ui
