// Each unlocked control has a sentence about what it changes in the sound, built from the
// quantities the explainer shows (sideband spacing, index, AM rate, sideband strength).
#include "learn/match_hints.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "bessel/explainer_model.h"
#include "bessel/explainer_text.h"

namespace tessaphon {
namespace {

// Turns the gap between the learner's patch and the target into at most two sentences. match_hints
// measures each unlocked control's distance in that control's own steps, which makes ratios,
// levels and frequencies comparable, and keeps the largest. hint_for words each one by key, taking
// the direction from the two raw settings and, where a figure is quoted, mostly from the
// explainer's functions, so that hints speak of the sound and not of knob positions.
std::string one_decimal(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// The words describe the target as seen from the learner's side. Equal values would give `less`,
// but match_hints drops controls that close before asking for a sentence.
const char* more_or_less(double own, double target, const char* more, const char* less) {
    return target > own ? more : less;
}

std::string hint_for(Key key, const P& own, const P& target, double f0) {
    const double a = own.num(key), b = target.num(key);
    switch (key) {
        // The spacing quoted is that of each patch's dominant modulator at this note, whichever of
        // these ratio keys led here.
        case Key::ratio2: case Key::ratio3: case Key::ratio4: case Key::ratio5: case Key::ratio6:
            return "Your sidebands are " + freq_text(ui_dominant_mod(own, f0).freq_hz) + " apart, the target\u2019s " +
                   freq_text(ui_dominant_mod(target, f0).freq_hz) + ".";
        case Key::ratio1:
            return "Your carrier sounds at " + freq_text(f0 * op_ratio(own, 1)) + ", the target\u2019s at " +
                   freq_text(f0 * op_ratio(target, 1)) + ".";
        // The level decides between more and fewer; the two figures are each patch's summed
        // modulation index, not the level itself.
        case Key::lvl2: case Key::lvl3: case Key::lvl4: case Key::lvl5: case Key::lvl6:
            return std::string("The target has ") + more_or_less(a, b, "more", "fewer") +
                   " sidebands: its modulation index is " + one_decimal(ui_sum_mod_idx(target)) + ", yours " +
                   one_decimal(ui_sum_mod_idx(own)) + ".";
        case Key::amRateHz: {
            const double ra = am_freq_for(own, f0), rb = am_freq_for(target, f0);
            // 20 Hz divides swells from tone. With the two rates on opposite sides, as with 10
            // against 220, the sentence names that difference and leaves out the figures. Past
            // this test both lie on the same side, so checking `rb` alone is enough below.
            if ((ra < 20.0) != (rb < 20.0))
                return rb < 20.0 ? "The target\u2019s volume swells slowly enough to follow as a rhythm; yours has "
                                   "fused into a tone."
                                 : "The target\u2019s wiggle has fused into a tone with sidebands; yours is still a "
                                   "rhythm you can follow.";
            if (rb < 20.0)
                return "Your volume swells " + per_sec(ra) + ", the target\u2019s " + per_sec(rb) + ".";
            return "Your sidebands sit " + freq_text(ra) + " either side of the note, the target\u2019s " +
                   freq_text(rb) + ".";
        }
        case Key::amDepth:
            // The words run against the number: a greater depth means a weaker carrier. The ending
            // about vanishing appears from 199.5, which covers THE RING's target of 200.
            return std::string("The target\u2019s carrier is ") + more_or_less(a, b, "weaker", "stronger") +
                   " against its sidebands than yours" + (b >= 199.5 ? ": it has vanished." : ".");
        case Key::cutoff:
            return std::string("The target is ") + more_or_less(a, b, "brighter", "darker") +
                   ": its filter lets " + more_or_less(a, b, "more", "fewer") + " of the upper harmonics through.";
        case Key::res:
            return std::string("The target ") + more_or_less(a, b, "rings more", "rings less") +
                   " at the filter\u2019s edge than yours.";
        case Key::fb:
            return std::string("The target is ") + more_or_less(a, b, "raspier", "smoother") +
                   ": it feeds " + more_or_less(a, b, "more", "less") + " of its output back into itself.";
        case Key::uni:
            return std::string("The target is a ") + more_or_less(a, b, "thicker", "thinner") + " crowd of copies.";
        case Key::det:
            return std::string("The target\u2019s copies sit ") + more_or_less(a, b, "further apart", "closer together") +
                   ", so they beat " + more_or_less(a, b, "faster", "slower") + ".";
        case Key::pitchAmt:
            // Zero has no direction, so an untouched control falls through to the distance
            // wording: 0 against -1200 gives "further away", while 600 against -1200 gives "up
            // into place".
            if ((a < 0) != (b < 0) && b != 0.0 && a != 0.0)
                return std::string("The target\u2019s notes swoop ") + (b < 0 ? "up into place" : "down into place") +
                       "; yours go the other way.";
            return std::string("The target\u2019s notes swoop from ") +
                   more_or_less(std::fabs(a), std::fabs(b), "further away", "closer") + " than yours.";
        default:
            return std::string("Your ") + std::string(key_name(key)) + " does not match the target\u2019s yet.";
    }
}

}  // namespace

std::vector<std::string> match_hints(const Challenge& c, const P& own, const P& target) {
    // Equal temperament from note 69 at 440 Hz: note 57 is twelve semitones lower and gives 220.
    const double f0 = 440.0 * std::exp2((c.note - 69) / 12.0);
    std::vector<std::pair<double, std::string>> found;
    for (const Unlocked& u : c.unlocked) {
        // In RATIO AND INDEX the starting ratio is 1 / 0.5 = 2 steps off and the level 35 / 12,
        // about 2.9, so the level is mentioned first. The lower bound on the step prevents a
        // division by zero.
        const double off = std::fabs(own.num(u.key) - target.num(u.key)) / std::max(u.step, 1e-9);
        if (off < 0.02) continue;  // a fiftieth of a step: close enough not to mention
        found.emplace_back(off, hint_for(u.key, own, target, f0));
    }
    // Largest distance first; being stable, the sort leaves equal distances in the order the
    // challenge lists its controls.
    std::stable_sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    std::vector<std::string> out;
    // Fewer than two entries are normal, and a patch that matches throughout returns an empty
    // list.
    for (std::size_t i = 0; i < found.size() && i < 2; ++i) out.push_back(std::move(found[i].second));
    return out;
}

}  // namespace tessaphon
