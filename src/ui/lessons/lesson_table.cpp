// The five guided tours: every step's preset, parameters, spotlight, tab, demonstration notes and text.
#include "ui/lessons/lesson_table.h"

namespace tessaphon::ui {
namespace {

// A row is the MIDI note, the start and the length in milliseconds. The steps below hold spans
// onto these arrays, not copies, so the arrays need static lifetime.
constexpr DemoNote l1s1_demo[] = {{60, 400, 1000}};
// The final false makes the runner send the number and ignore the empty string. The value is
// absolute, not an offset, so it replaces whatever level the learner left in the step before.
constexpr LessonParam l1s3_params[] = {{Key::lvl2, 45, {}, false}};
constexpr DemoNote l1s3_demo[] = {{60, 350, 1200}};
constexpr DemoNote l1s4_demo[] = {{60, 350, 2200}};
constexpr DemoNote l2s1_demo[] = {{72, 400, 2400}};
// A modulator at three times the note puts the first sidebands at 1 + 3 = 4 and |1 - 3| = 2 times
// its frequency, both whole harmonics.
constexpr LessonParam l2s2_params[] = {{Key::ratio2, 3, {}, false}};
constexpr DemoNote l2s2_demo[] = {{72, 350, 2400}};
// Undoes the 3 of the previous step. The first sidebands now sit at 4.53 and 2.53 times the note,
// between harmonics. It is also the starting value that this step's nudge task measures from.
constexpr LessonParam l2s3_params[] = {{Key::ratio2, 3.53, {}, false}};
constexpr DemoNote l2s3_demo[] = {{72, 350, 2400}};
constexpr DemoNote l2s4_demo[] = {{72, 350, 2600}};
constexpr DemoNote l3s1_demo[] = {{64, 400, 2000}};
// At 5 Hz the 2200 ms demonstration note holds about eleven swells, enough to hear them as a
// rhythm.
constexpr LessonParam l3s2_params[] = {{Key::amRateHz, 5, {}, false}};
constexpr DemoNote l3s2_demo[] = {{64, 350, 2200}};
// Note 64 is about 330 Hz, so the sidebands fall near 110 and 550 Hz. The step's task starts from
// this 220 and asks the learner to come down to between 20 and 30.
constexpr LessonParam l3s3_params[] = {{Key::amRateHz, 220, {}, false}};
constexpr DemoNote l3s3_demo[] = {{64, 350, 2200}};
constexpr LessonParam l3s4_params[] = {{Key::amDepth, 200, {}, false}};
constexpr DemoNote l3s4_demo[] = {{64, 350, 2200}};
// The notes start 250 ms apart and last 150 ms, which leaves 100 ms of silence between them. Note
// 36 returns several times, and demonstration voices are named by their note, so its repeats must
// not overlap.
constexpr DemoNote l4s1_demo[] = {{36, 400, 150}, {48, 650, 150}, {36, 900, 150}, {39, 1150, 150}, {36, 1400, 150}, {51, 1650, 150}};
// The same opening as the first step without its last two notes: the phrase ends at 1300 ms
// instead of 1800 ms.
constexpr DemoNote l4s2_demo[] = {{36, 400, 150}, {48, 650, 150}, {36, 900, 150}, {39, 1150, 150}};
constexpr DemoNote l4s3_demo[] = {{36, 400, 150}, {48, 650, 150}, {36, 900, 150}, {39, 1150, 150}};
constexpr DemoNote l4s4_demo[] = {{36, 400, 150}, {48, 650, 150}, {36, 900, 150}, {39, 1150, 150}};
constexpr DemoNote l5s1_demo[] = {{50, 400, 1600}};
constexpr DemoNote l5s2_demo[] = {{50, 350, 1600}};
constexpr DemoNote l5s3_demo[] = {{50, 350, 1600}};
constexpr DemoNote l5s4_demo[] = {{50, 350, 1600}};
constexpr DemoNote l5s5_demo[] = {{50, 350, 1600}};

// The columns are parameters, demonstration, text, preset, spotlight and tab, where tab 3 leaves
// the learner's choice. The text also drives the card: a step containing "old a" gets the line
// that names keys and the hold button, so rewording "Hold a key" can remove them.
constexpr LessonStep lesson1_steps[] = {
    {{}, l1s1_demo,
     "This is the sound before synthesis: one bare sine wave, a single line in the spectrum. Everything FM does starts here, by wiggling the pitch of this one tone.",
     "Pure Tone (now raise OP2 LEVEL)", "", 0},
    {{}, {},
     "The ringed knob is OP2 LEVEL, the strength of a second oscillator you never hear directly. Its only job is to push the carrier pitch up and down. Hold a key and raise it slowly.",
     "", "lvl2", 0},
    {l1s3_params, l1s3_demo,
     "OP2 LEVEL sits partway up now and the tone is thicker. The pitch wiggle runs hundreds of times a second, far too fast to hear as vibrato, so your ear reads it as new frequencies instead: sidebands.",
     "", "lvl2", 0},
    {{}, l1s4_demo,
     "Watch the spectrum while the note plays. The ghost bars are the sidebands the math predicts, spaced evenly around the carrier, and the live curve grows exactly there. The sound and the picture are the same fact.",
     "", "#spec", 3},
    {{}, {},
     "That is all FM is: slow pitch wiggle reads as vibrato, fast pitch wiggle reads as tone color. This patch is yours to keep, so exit and push OP2 LEVEL further, or raise its RATIO and hear the sidebands spread apart.",
     "", "", 3},
};
// The preset sits on the first step alone, so the later steps build on it and lesson_back walks to
// it from anywhere in the tour. The last two steps set no parameter, which leaves the ratio where
// the learner put it when moving forward.
constexpr LessonStep lesson2_steps[] = {
    {{}, l2s1_demo,
     "A real bell is out of tune with itself: its overtones refuse to line up with the note you hear. That wrongness is the entire character, and FM can copy it with one number.",
     "Cathedral Bell", "", 0},
    {l2s2_params, l2s2_demo,
     "OP2 RATIO is set to exactly 3, a whole number, so every sideband lands on the harmonic series. Listen: the strike turns polite, more organ than bell. In tune with itself means no clang.",
     "", "ratio2", 0},
    {l2s3_params, l2s3_demo,
     "Back to 3.53. That stray fraction scatters the sidebands to frequencies no harmonic series would ever visit, and your ear files the result under metal. Nudge the knob yourself and find where organ becomes bell.",
     "", "ratio2", 0},
    {{}, l2s4_demo,
     "The dashed markers show where the math sends each sideband: the note plus and minus multiples of the modulator frequency. At ratio 3.53 they land between the harmonics, which is exactly what the ear flags as wrong.",
     "", "#spec", 3},
    {{}, {},
     "So a bell is not a special waveform, it is a special ratio. The patch stays as you leave it: try 2, then 7.01, then anything in between, and listen for where the metal lives.",
     "", "", 3},
};
// The three middle steps spotlight the control they set. The last step has no demonstration of its
// own, so its hold button takes its root from the tour's first note, 64, and the word "chord"
// makes it play three notes.
constexpr LessonStep lesson3_steps[] = {
    {{}, l3s1_demo,
     "AM wiggles volume where FM wiggles pitch. Here the loudness flutters 220 times a second, far too fast to follow, so it fuses into two new tones either side of the note.",
     "Hear AM Sidebands (fixed 220 Hz)", "", 0},
    {l3s2_params, l3s2_demo,
     "RATE is down at 5 Hz and the same circuit turns back into rhythm: tremolo. Below roughly 20 Hz your ear follows each swell as loudness. Nothing about the effect changed, only which side of 20 Hz it sits on.",
     "", "amRateHz", 0},
    {l3s3_params, l3s3_demo,
     "Back at 220 Hz the rhythm fuses into timbre again. Hold a key and drag RATE slowly through the 20 to 30 Hz zone yourself: that blurry border, where pulses melt into tone, is one of the strangest places in synthesis.",
     "", "amRateHz", 0},
    {l3s4_params, l3s4_demo,
     "DEPTH now sits at 200 percent, which swings the volume so hard the carrier cancels itself out. Only the two sidebands survive: ring modulation, the clangy circuit behind a thousand robot voices.",
     "", "amDepth", 0},
    {{}, {},
     "One knob spans rhythm, timbre and ring mod. The patch is yours to keep: hold a chord and sweep RATE and DEPTH, and notice every key splits differently, because a fixed 220 Hz never follows the keyboard.",
     "", "", 3},
};
// No step here sets a parameter, so the figures in the text, such as the 3000 cents, rest on the
// loaded preset. BACK reloads that preset and drops the learner's edits. "few low keys" in the
// last text is what asks for a chord button.
constexpr LessonStep lesson4_steps[] = {
    {{}, l4s1_demo,
     "This is the acid recipe, and almost none of it is the oscillator: the sound is the filter moving. Every note gets its own fast cutoff sweep, and that sweep is the wah you hear.",
     "Acid Line", "", 1},
    {{}, l4s2_demo,
     "ENV AMT sets how far each note shoves the cutoff, here over 3000 cents. Pull it toward zero and the line goes flat and dull; push it and every note spits. This one knob is the pluck.",
     "", "fltEnvAmt", 1},
    {{}, l4s3_demo,
     "RESO makes the filter ring at its own edge, so the sweep drags a whistle behind it. High resonance is why acid squelches instead of politely opening and closing. Try it near the top, then back it off.",
     "", "res", 1},
    {{}, l4s4_demo,
     "Now the SPACE page. CHARACTER AMOUNT pushes the filtered line into tube saturation, which welds the harmonics together and adds the spit. Filter first, drive second: that ordering is the sound.",
     "", "drive", 2},
    {{}, {},
     "Envelope moves the filter, resonance makes it ring, drive roughens the result. Keep the patch, switch the ARP on, hold a few low keys and ride CUTOFF, which is exactly how the original machines were played.",
     "", "", 3},
};
// Also built on the preset alone. The fourth step's task needs PITCH AMT to start at or below
// zero, which fits the text's 1200 cents low; a preset with a positive amount there could not
// finish it without first going back to a lower start.
constexpr LessonStep lesson5_steps[] = {
    {{}, l5s1_demo,
     "The rave hoover is three tricks wearing one name, and this tour takes them apart. First just listen: the swoop into the note, the swarm of copies, the width.",
     "Classic Hoover", "", 0},
    {{}, l5s2_demo,
     "UNISON is trick one: five copies of the whole voice at once. Drop it to x1 and the swarm collapses into a single thin saw; push it back up and the crowd returns.",
     "", "uni", 0},
    {{}, l5s3_demo,
     "DETUNE decides how far apart the copies sit, here 22 cents. The copies beat against each other, and that beating is what your ear reads as thickness. Small values shimmer, big values dissolve into a cloud.",
     "", "det", 0},
    {{}, l5s4_demo,
     "Trick two is the swoop. PITCH AMT starts every note 1200 cents low and slides it up into place, the vacuum motor spin-up the sound is named after. Flip it positive and the swoop falls instead of rising.",
     "", "pitchAmt", 0},
    {{}, l5s5_demo,
     "Trick three lives on the SPACE page: CHORUS MIX runs the swarm through two drifting delays, doubling it again in stereo. The width comes from here, not from the reverb.",
     "", "choMix", 2},
    {{}, {},
     "Swarm, swoop, chorus: that is the whole anatomy. The patch is yours to keep, so exit, hold a low chord of two or three keys and let it swell. Every rave record you know did exactly this.",
     "", "", 3},
};

}  // namespace

// The position is the lesson number used by the task table and by lesson_challenge, and the card
// shows it plus one. Moving a tour, or adding a step inside one, means renumbering its rows in
// kTasks.
const std::array<Lesson, 5> LESSONS = {{
    {"WHAT IS FM", lesson1_steps},
    {"WHY BELLS RING WRONG", lesson2_steps},
    {"AM, TREMOLO AND THE RING", lesson3_steps},
    {"SCULPTING WITH FILTER AND DRIVE", lesson4_steps},
    {"ANATOMY OF A HOOVER", lesson5_steps},
}};

}  // namespace tessaphon::ui
