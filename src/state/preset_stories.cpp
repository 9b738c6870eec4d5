// The short story of each factory preset, shown by the describe popover.
#include <array>
#include <utility>

#include "state/presets.h"

namespace tessaphon {
namespace {

// Each row pairs a preset's name with its story. The name is the lookup key and must match the one
// in the table of presets.cpp to the letter, including any bracketed part, as in "Pure Tone (now
// raise OP2 LEVEL)"; renaming a preset there without this row leaves it with no story. Rows follow
// the order of that table, but the lookup does not rely on it. More rows than kPresetCount do not
// compile, while fewer do: the places left over become pairs of empty text, and an empty name
// would then match the first of them.
constexpr std::array<std::pair<std::string_view, std::string_view>, kPresetCount> kStories{{
    {"Init Patch",
     "A neutral starting point: one sine carrier with an octave-up modulator at a modest index, just enough FM that the tone is thicker than a pure sine. Every other section is parked, so whatever knob you move next is the only thing changing."},
    {"Pure Tone (now raise OP2 LEVEL)",
     "This is the sound before synthesis: the modulator level is zero, so you hear a bare sine wave, one single line in the spectrum. Raise OP2 LEVEL and watch sidebands sprout around it. That growth from one line into a family of lines is FM."},
    {"Vibrato is just slow FM",
     "The LFO bends the pitch about five times a second, slow enough that your ear follows it as movement: vibrato. The deep secret of FM is that timbre is the same trick sped up. Push the wobble past roughly 20 Hz and movement fuses into tone color."},
    {"Hear AM Sidebands (fixed 220 Hz)",
     "The volume wobbles exactly 220 times a second, far too fast to hear as loudness, so two new tones appear at the note plus and minus 220 Hz. Because the rate is fixed, the spacing never follows the keyboard, which is why fixed AM sounds clangy and slightly alien on every key."},
    {"Lo-Fi E-Piano",
     "An electric piano is a mellow tone with a bright bark at the hammer. Here the 1:1 modulator barely runs at rest, but its envelope spikes the index at the attack and fades in a third of a second: bright strike, warm body. The low sustain is the tine settling."},
    {"Cathedral Bell",
     "Bells sound like bells because their overtones are out of tune with the fundamental. The 3.53:1 ratio scatters sidebands to inharmonic frequencies no natural harmonic series would visit, and the index decays over 2.5 seconds, so the strike is bright clashing metal and the tail is a hollow hum, exactly how bronze behaves."},
    {"Deep FM Bass",
     "A 1:1 ratio keeps every sideband locked to the harmonic series, so even a high index reads as growl rather than clang. The index envelope snaps shut in about 120 ms (bark, then rounded body), the filter sits dark at 1.8 kHz, and tube drive welds the harmonics together."},
    {"Bold Brass",
     "Brass swells into brightness: the index envelope here ATTACKS over 180 ms instead of decaying, the way a trumpet needs building lip pressure before the tone blares. Ratio 1 keeps it harmonic, the slow loudness attack matches, and a little drive adds the spit."},
    {"Wood Marimba",
     "A 4:1 modulator plants the first sidebands high above the fundamental, which is the woody hollowness. The 90 ms index decay is the mallet: bright at contact, damped almost instantly. Sustain is zero because wood does not ring."},
    {"Glass Chimes",
     "Ratio 7.01 is the whole trick. Ratio 7 would be perfectly harmonic; the extra 0.01 detunes every sideband a hair so the partials slowly beat against each other, the shimmer of struck glass. A low index keeps it delicate, the long release lets it hang in the air."},
    {"Sci-Fi Wobble",
     "The LFO drives the FM index itself at 0.4 Hz, so the entire sideband family swells and collapses about once every 2.5 seconds. You can watch the spectrum breathe. The delay throws every swell into echoing space."},
    {"Warm Tremolo Keys",
     "Classic amp tremolo: volume wobbling five times a second, slow enough to stay rhythm instead of becoming timbre. The triangle carrier is soft to begin with, and the closed-down filter rounds it into vintage haze."},
    {"Ring Mod Bell",
     "Depth 200 percent deletes the carrier and keeps only the two sidebands: that is ring modulation. With the modulator tracking at 2.76:1 the sum and difference tones land at inharmonic spots, so each key is a small bell with no fundamental holding it together."},
    {"Robot Drone",
     "A sawtooth ring-modulated at a fixed 33 Hz, right at the blurry border between rhythm and tone, where the ear gives up deciding. Every harmonic of the saw gets split into clashing sidebands: the classic robot-voice circuit, droning."},
    {"Alien Choir Pad",
     "Two modulations stacked: gentle FM at ratio 1.5 gives a vowel-like formant, then sub-audio AM at 0.8 Hz makes the whole chord inhale and exhale like slow lungs. A big soft reverb and a slow attack blur the edges into choir."},
    {"Industrial Growl",
     "A half-ratio modulator (0.5) plants a strong sideband BELOW the fundamental: instant sub-growl. Then 28 Hz AM at 160 percent depth chops the sound right at the tone/rhythm border while heavy drive and a dark filter smash it flat. Machinery, in short."},
    {"FM Kick",
     "A kick drum is a pitch envelope wearing a sine. This one starts +2400 cents up and falls to the fundamental in 60 ms, the electronic cousin of a beater compressing a drumhead. A tiny index click marks the contact, sustain is zero, drive rounds the knock."},
    {"Snare",
     "A snare is tone plus noise. The short pitch drop gives the shell knock, and 85 percent feedback pushes operator 4 into chaos, which is the wire rattle. The highpass at 1.8 kHz throws away the boom so only the crack is left."},
    {"Metal Tom",
     "A tom is a kick with a smaller, slower drop: +1600 cents falling over 120 ms, with ratio 1.5 adding a slightly metallic shell resonance and a 350 ms body. Play across the keyboard and you get a tuned tom rack."},
    {"Hat Tick",
     "Maximum feedback turns the operator stack into pitched noise, and the deliberately inharmonic ratios (3.53, 5.11, 7.99) scatter it into metallic hash. A 50 ms envelope and a 6.5 kHz highpass keep only the tick."},
    {"Laser Zap",
     "Pure pitch theater: four octaves (+4800 cents) collapsing in a quarter second is the zap, and the delay repeats it as ricochets. Mechanically it is the same trick as the kick drum, just wider and slower."},
    {"True DX E-Piano",
     "The real DX7 trick is TWO independent pairs. Pair A (OP2 into OP1 at ratio 1) is the warm body; pair B (OP4 at ratio 9 into OP3) is the glassy tine that mostly speaks during the attack, courtesy of the index envelope. Your ear fuses the pairs into one instrument."},
    {"Screamer Lead",
     "All four operators chained in one line, so modulators modulate modulators and sidebands grow their own sidebands. A quarter turn of feedback tips OP4 toward saw, glide smears between notes, and drive does the rest. The aggressive end of FM."},
    {"Additive Organ",
     "No modulation at all: ORGAN runs four plain carriers at ratios 1, 2, 3 and 4, literally stacking the first four harmonics like drawbars on an organ console. The LEVEL knobs are your registration. This is additive synthesis living inside an FM synth."},
    {"Growl Bass",
     "FAN points three modulators at one carrier at once: a half-ratio for the under-growl, a unison ratio for body, and a near-2 for edge, their sideband families interleaving into thickness. Feedback ruffs the texture and the LP24 plus drive keep it in the basement."},
    {"Classic Hoover",
     "The hoover is three tricks at once. One: UNISON x5 with 22 cents of detune, five copies beating into a swarm, doubled again by chorus. Two: an ORGAN drawbar at ratio 0.5, the parallel octave-down layer every classic hoover carries. Three: the signature swoop, pitch rising 1200 cents into each note, which is literally the vacuum-motor spin-up the sound is named after. Saw waves and a resonant LP24 add the rave grit."},
    {"Dominator",
     "The hoover recipe pushed into hardcore: wider detune, a TWO-octave upward swoop, and FOLD distortion, which wraps the waveform back on itself and mints harmonics that ordinary saturation cannot reach. Delay smears it across the warehouse."},
    {"Rave Stab",
     "A rave piano stab: PAIRS layers a warm voice and a bell-ish voice (ratio 3.53) with unison x3 on top. The shape comes from a fast filter envelope, +2400 cents snapping shut in about 180 ms, so the chord hits and vanishes. Zero sustain: all attack."},
    {"Acid Line",
     "The 303 formula, translated: LEGATO mono so overlapped notes slide instead of retriggering, a resonant LP24 with a big filter envelope doing the wah on every note, drive for the spit, and key tracking so high notes survive the closed filter. Turn the arp on and ride CUTOFF."},
    {"Doom Drone",
     "Built to sit and seethe. FAN modulators at 0.5, 1.01 and 1.99 beat against each other at slightly different speeds, DRIFT wanders the operator levels so the timbre never repeats, sample-and-hold steps the filter at random, slow AM breathes at 0.4 Hz, and nine seconds of heavily damped reverb swallow everything. Hold a low cluster, press FREEZE, and leave the room."},
    {"Sub Bass 808",
     "An 808 is a sine wave with a knock: SUB supplies the pure octave-down weight, the +1200 cent drop in 80 ms is the beater transient, and LEGATO glide lets bass lines slide between notes. Tilted dark, bone dry: subs do not want reverb."},
    {"Pump Chords",
     "The sidechain illusion without a compressor: PUMP ducks the whole mix on every beat of the arp clock and lets it swell back, the breathing chest of house and techno. PAIRS plus unison provide wide sustained chords for the pump to chew on."},
    {"Dark Choir",
     "Four additive voices at ratios 1, 2, 2.997 and 4, the third deliberately a hair flat so the stack wavers. Slow pitch drift and DRIFT on the levels keep it breathing like a real ensemble, and ten seconds of damped reverb turn it into a cathedral of dust."},
}};

}  // namespace

std::optional<std::string_view> preset_story(std::string_view name) noexcept {
    // A plain scan from the top, short enough to need no index: "Dominator", the 27th row, takes
    // 27 comparisons. Comparing string views checks length and bytes, so case and spaces count and
    // "dominator" finds nothing. The first match ends the scan, so a second row under the same
    // name would never be shown. The rows are bound by reference, and only the small view of the
    // story is copied out, not its text.
    for (const auto& [preset, story] : kStories)
        if (preset == name) return story;
    // A name outside the table, such as one a user made up, ends here. An empty optional keeps "no
    // such preset" apart from a story that happens to be empty text, so a caller has to test the
    // result before reading it.
    return std::nullopt;
}

}  // namespace tessaphon
