// What sounds in a patch but is not among the predicted bars: LFO movement, the pitch and
// index envelopes, drive, unison spread and faint feedback, each as one short caption.
#pragma once

#include <string>
#include <vector>

#include "state/catalogue.h"

namespace tessaphon {

// One sentence per effect, in a fixed order (LFO 1, LFO 2, pitch envelope, index envelope,
// unison, feedback, drive); empty when the bars tell the whole story.
std::vector<std::string> unshown_effects(const P& patch, double f0);

// The pitch swing of an LFO routed to "pitch" in cents (0 when it goes elsewhere); n is 1 or 2.
double lfo_vibrato_cents(const P& patch, int n) noexcept;
// The loudness swing of an LFO routed to "tremolo" as a fraction (0 when it goes elsewhere).
double lfo_tremolo_depth(const P& patch, int n) noexcept;

}  // namespace tessaphon
