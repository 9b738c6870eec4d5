// The factory preset table and the load rule that every whole-patch load shares.
#include "state/presets.h"

#include "state/graph_sync.h"

namespace tessaphon {
namespace {

// Makes an entry holding a number. The braces fill by position: key, is_string, number, text. The
// false flag makes apply_preset read `num` and call set_num, and the text stays empty and unread.
// Whole numbers in the tables become doubles at the call, so num(Key::lvl2, 62) holds 62.0.
// Nothing here checks that the key takes a number, so the choice between num and str must suit the
// key.
constexpr PresetEntry num(Key k, double v) { return PresetEntry{k, false, v, {}}; }
// Makes an entry holding text, with an unread 0.0 in the number field. Only a view is stored, so
// the text must live as long as the tables do; string literals and kAcid do. Settings that merely
// look numeric but are text go through here too, such as "1/4" for pumpDiv.
constexpr PresetEntry str(Key k, std::string_view v) { return PresetEntry{k, true, 0.0, v}; }

// Sixteen steps, note offsets in semitones from the held root.
constexpr std::string_view kAcid =
    R"([{"n":0,"g":1,"a":1,"s":0,"r":1},{"n":0,"g":1,"a":0,"s":1,"r":1},{"n":12,"g":1,"a":0,"s":0,"r":1},{"n":0,"g":1,"a":0,"s":0,"r":1},)"
    R"({"n":0,"g":1,"a":0,"s":0,"r":2},{"n":3,"g":1,"a":0,"s":0,"r":1},{"n":0,"g":1,"a":1,"s":0,"r":1},{"n":-12,"g":1,"a":0,"s":1,"r":1},)"
    R"({"n":0,"g":1,"a":0,"s":0,"r":1},{"n":0,"g":0,"a":0,"s":0,"r":1},{"n":12,"g":1,"a":1,"s":0,"r":1},{"n":10,"g":1,"a":0,"s":1,"r":1},)"
    R"({"n":7,"g":1,"a":0,"s":0,"r":1},{"n":0,"g":0,"a":0,"s":0,"r":1},{"n":-12,"g":1,"a":0,"s":0,"r":2},{"n":0,"g":1,"a":1,"s":0,"r":1}])";

// 1: Pure Tone (now raise OP2 LEVEL)
constexpr PresetEntry kEntries1[] = {
    str(Key::mode, "fm"), num(Key::lvl2, 0), num(Key::fmEnvAmt, 0), num(Key::sus, 80), num(Key::dec, 0.1),
    num(Key::verbMix, 10),
};
// 2: Vibrato is just slow FM
constexpr PresetEntry kEntries2[] = {
    str(Key::mode, "fm"), num(Key::lvl2, 0), num(Key::fmEnvAmt, 0), str(Key::lfoDest, "pitch"),
    num(Key::lfoAmt, 30), num(Key::lfoRate, 5.5), num(Key::sus, 85), num(Key::verbMix, 10),
};
// 3: Hear AM Sidebands (fixed 220 Hz)
constexpr PresetEntry kEntries3[] = {
    str(Key::mode, "am"), str(Key::amTrack, "hz"), num(Key::amRateHz, 220), num(Key::amDepth, 100),
    num(Key::sus, 100), num(Key::atk, 0.01), num(Key::verbMix, 8),
};
// 4: Lo-Fi E-Piano
constexpr PresetEntry kEntries4[] = {
    str(Key::mode, "fm"), num(Key::ratio2, 1), num(Key::lvl2, 23), num(Key::fmEnvAmt, 55),
    num(Key::fmEnvAtk, 0.001), num(Key::fmEnvDec, 0.35), num(Key::atk, 0.002), num(Key::dec, 1.2),
    num(Key::sus, 25), num(Key::rel, 0.4), num(Key::cutoff, 9000), num(Key::verbMix, 16),
};
// 5: Cathedral Bell
constexpr PresetEntry kEntries5[] = {
    str(Key::mode, "fm"), num(Key::ratio2, 3.53), num(Key::lvl2, 62), num(Key::fmEnvAmt, 40),
    num(Key::fmEnvDec, 2.5), num(Key::atk, 0.001), num(Key::dec, 3), num(Key::sus, 0), num(Key::rel, 3),
    num(Key::verbMix, 35), num(Key::verbSize, 5), num(Key::cutoff, 14000),
};
// 6: Deep FM Bass
constexpr PresetEntry kEntries6[] = {
    str(Key::mode, "fm"), num(Key::ratio2, 1), num(Key::lvl2, 55), num(Key::fmEnvAmt, 60),
    num(Key::fmEnvDec, 0.12), num(Key::atk, 0.001), num(Key::dec, 0.3), num(Key::sus, 55),
    num(Key::rel, 0.12), num(Key::cutoff, 1800), num(Key::drive, 25), num(Key::verbMix, 5),
};
// 7: Bold Brass
constexpr PresetEntry kEntries7[] = {
    str(Key::mode, "fm"), num(Key::ratio2, 1), num(Key::lvl2, 30), num(Key::fmEnvAmt, 60),
    num(Key::fmEnvAtk, 0.18), num(Key::fmEnvDec, 0.8), num(Key::atk, 0.06), num(Key::dec, 0.4),
    num(Key::sus, 75), num(Key::rel, 0.2), num(Key::cutoff, 8000), num(Key::drive, 10), num(Key::verbMix, 14),
};
// 8: Wood Marimba
constexpr PresetEntry kEntries8[] = {
    str(Key::mode, "fm"), num(Key::ratio2, 4), num(Key::lvl2, 25), num(Key::fmEnvAmt, 50),
    num(Key::fmEnvDec, 0.09), num(Key::atk, 0.001), num(Key::dec, 0.25), num(Key::sus, 0),
    num(Key::rel, 0.25), num(Key::cutoff, 9000), num(Key::verbMix, 18),
};
// 9: Glass Chimes
constexpr PresetEntry kEntries9[] = {
    str(Key::mode, "fm"), num(Key::ratio2, 7.01), num(Key::lvl2, 33), num(Key::fmEnvAmt, 30),
    num(Key::fmEnvDec, 0.9), num(Key::atk, 0.001), num(Key::dec, 1.5), num(Key::sus, 0), num(Key::rel, 1.5),
    num(Key::verbMix, 30), num(Key::cutoff, 16000),
};
// 10: Sci-Fi Wobble
constexpr PresetEntry kEntries10[] = {
    str(Key::mode, "fm"), num(Key::ratio2, 2.5), num(Key::lvl2, 68), num(Key::fmEnvAmt, 0),
    str(Key::lfoDest, "index"), num(Key::lfoAmt, 70), num(Key::lfoRate, 0.4), num(Key::sus, 100),
    num(Key::atk, 0.05), num(Key::rel, 0.6), num(Key::verbMix, 25), num(Key::cutoff, 10000),
    num(Key::dlyMix, 20), num(Key::dlyTime, 0.45), num(Key::dlyFb, 45),
};
// 11: Warm Tremolo Keys
constexpr PresetEntry kEntries11[] = {
    str(Key::mode, "am"), str(Key::carrierWave, "triangle"), num(Key::amRateHz, 5), num(Key::amDepth, 55),
    num(Key::atk, 0.003), num(Key::dec, 0.6), num(Key::sus, 70), num(Key::rel, 0.4), num(Key::cutoff, 6000),
    num(Key::verbMix, 20),
};
// 12: Ring Mod Bell
constexpr PresetEntry kEntries12[] = {
    str(Key::mode, "am"), str(Key::amTrack, "ratio"), num(Key::amRatio, 2.76), num(Key::amDepth, 200),
    num(Key::atk, 0.001), num(Key::dec, 1.5), num(Key::sus, 0), num(Key::rel, 1.5), num(Key::verbMix, 25),
    num(Key::cutoff, 14000),
};
// 13: Robot Drone
constexpr PresetEntry kEntries13[] = {
    str(Key::mode, "am"), str(Key::carrierWave, "sawtooth"), str(Key::amTrack, "hz"), num(Key::amRateHz, 33),
    num(Key::amDepth, 200), num(Key::sus, 100), num(Key::atk, 0.02), num(Key::rel, 0.3),
    num(Key::cutoff, 3500), num(Key::drive, 15), num(Key::verbMix, 10),
};
// 14: Alien Choir Pad
constexpr PresetEntry kEntries14[] = {
    str(Key::mode, "both"), num(Key::ratio2, 1.5), num(Key::lvl2, 30), num(Key::fmEnvAmt, 20),
    num(Key::fmEnvDec, 1.5), str(Key::amTrack, "hz"), num(Key::amRateHz, 0.8), num(Key::amDepth, 70),
    num(Key::atk, 0.4), num(Key::dec, 1), num(Key::sus, 80), num(Key::rel, 1.5), num(Key::verbMix, 40),
    num(Key::verbSize, 5), num(Key::cutoff, 7000), str(Key::lfoDest, "pitch"), num(Key::lfoAmt, 8),
    num(Key::lfoRate, 5),
};
// 15: Industrial Growl
constexpr PresetEntry kEntries15[] = {
    str(Key::mode, "both"), str(Key::carrierWave, "sawtooth"), num(Key::ratio2, 0.5), num(Key::lvl2, 73),
    num(Key::fmEnvAmt, 20), num(Key::fmEnvDec, 0.4), str(Key::amTrack, "hz"), num(Key::amRateHz, 28),
    num(Key::amDepth, 160), num(Key::drive, 35), num(Key::cutoff, 2500), num(Key::sus, 90),
    num(Key::atk, 0.01), num(Key::rel, 0.25), num(Key::verbMix, 8), num(Key::dlyMix, 12),
    num(Key::dlyTime, 0.18), num(Key::dlyFb, 40),
};
// 16: FM Kick
constexpr PresetEntry kEntries16[] = {
    str(Key::mode, "fm"), num(Key::algo, 1), num(Key::ratio2, 1), num(Key::lvl2, 18), num(Key::fmEnvAmt, 25),
    num(Key::fmEnvAtk, 0.001), num(Key::fmEnvDec, 0.03), num(Key::pitchAmt, 2400), num(Key::pitchDec, 0.06),
    num(Key::atk, 0.001), num(Key::dec, 0.15), num(Key::sus, 0), num(Key::rel, 0.15), num(Key::drive, 20),
    num(Key::cutoff, 9000), num(Key::verbMix, 4),
};
// 17: Snare
constexpr PresetEntry kEntries17[] = {
    str(Key::mode, "fm"), num(Key::algo, 1), num(Key::fb, 85), num(Key::ratio2, 1.99), num(Key::lvl2, 45),
    num(Key::ratio3, 3.53), num(Key::lvl3, 40), num(Key::ratio4, 5.07), num(Key::lvl4, 45),
    num(Key::fmEnvAmt, 20), num(Key::fmEnvDec, 0.05), num(Key::pitchAmt, 900), num(Key::pitchDec, 0.04),
    num(Key::atk, 0.001), num(Key::dec, 0.12), num(Key::sus, 0), num(Key::rel, 0.12),
    str(Key::fltType, "highpass"), num(Key::cutoff, 1800), num(Key::verbMix, 12),
};
// 18: Metal Tom
constexpr PresetEntry kEntries18[] = {
    str(Key::mode, "fm"), num(Key::ratio2, 1.5), num(Key::lvl2, 45), num(Key::fmEnvAmt, 30),
    num(Key::fmEnvDec, 0.15), num(Key::pitchAmt, 1600), num(Key::pitchDec, 0.12), num(Key::atk, 0.001),
    num(Key::dec, 0.35), num(Key::sus, 0), num(Key::rel, 0.35), num(Key::cutoff, 9000), num(Key::verbMix, 15),
};
// 19: Hat Tick
constexpr PresetEntry kEntries19[] = {
    str(Key::mode, "fm"), num(Key::algo, 1), num(Key::fb, 100), num(Key::ratio2, 3.53), num(Key::lvl2, 50),
    num(Key::ratio3, 5.11), num(Key::lvl3, 45), num(Key::ratio4, 7.99), num(Key::lvl4, 55),
    num(Key::fmEnvAmt, 20), num(Key::fmEnvDec, 0.03), num(Key::atk, 0.001), num(Key::dec, 0.05),
    num(Key::sus, 0), num(Key::rel, 0.05), str(Key::fltType, "highpass"), num(Key::cutoff, 6500),
    num(Key::verbMix, 5),
};
// 20: Laser Zap
constexpr PresetEntry kEntries20[] = {
    str(Key::mode, "fm"), num(Key::ratio2, 2), num(Key::lvl2, 55), num(Key::pitchAmt, 4800),
    num(Key::pitchDec, 0.25), num(Key::atk, 0.001), num(Key::dec, 0.3), num(Key::sus, 0), num(Key::rel, 0.25),
    num(Key::dlyMix, 20), num(Key::dlyTime, 0.22), num(Key::dlyFb, 45), num(Key::verbMix, 10),
};
// 21: True DX E-Piano
constexpr PresetEntry kEntries21[] = {
    str(Key::mode, "fm"), num(Key::algo, 3), num(Key::ratio2, 1), num(Key::lvl2, 30), num(Key::lvl1, 100),
    num(Key::ratio3, 1), num(Key::lvl3, 55), num(Key::ratio4, 9), num(Key::lvl4, 25), num(Key::fmEnvAmt, 45),
    num(Key::fmEnvDec, 0.5), num(Key::atk, 0.002), num(Key::dec, 1.4), num(Key::sus, 20), num(Key::rel, 0.4),
    num(Key::verbMix, 15),
};
// 22: Screamer Lead
constexpr PresetEntry kEntries22[] = {
    str(Key::mode, "fm"), num(Key::algo, 1), num(Key::lvl1, 100), num(Key::ratio2, 1), num(Key::lvl2, 55),
    num(Key::ratio3, 1), num(Key::lvl3, 40), num(Key::ratio4, 1), num(Key::lvl4, 30), num(Key::fb, 25),
    num(Key::glide, 0.06), num(Key::atk, 0.005), num(Key::dec, 0.2), num(Key::sus, 90), num(Key::rel, 0.25),
    num(Key::cutoff, 8000), num(Key::drive, 15), num(Key::dlyMix, 18), num(Key::dlyTime, 0.28),
    num(Key::verbMix, 12),
};
// 23: Additive Organ
constexpr PresetEntry kEntries23[] = {
    str(Key::mode, "fm"), num(Key::algo, 6), num(Key::ratio1, 1), num(Key::lvl1, 100), num(Key::ratio2, 2),
    num(Key::lvl2, 55), num(Key::ratio3, 3), num(Key::lvl3, 35), num(Key::ratio4, 4), num(Key::lvl4, 25),
    num(Key::fmEnvAmt, 0), num(Key::atk, 0.01), num(Key::sus, 100), num(Key::rel, 0.15),
    num(Key::verbMix, 12),
};
// 24: Growl Bass
constexpr PresetEntry kEntries24[] = {
    str(Key::mode, "fm"), num(Key::algo, 5), num(Key::ratio2, 0.5), num(Key::lvl2, 45), num(Key::ratio3, 1),
    num(Key::lvl3, 35), num(Key::ratio4, 1.99), num(Key::lvl4, 30), num(Key::fb, 40), num(Key::fmEnvAmt, 40),
    num(Key::fmEnvDec, 0.2), num(Key::atk, 0.002), num(Key::dec, 0.25), num(Key::sus, 70),
    num(Key::rel, 0.15), num(Key::cutoff, 2200), num(Key::drive, 30), num(Key::verbMix, 5),
};
// 25: Classic Hoover
constexpr PresetEntry kEntries25[] = {
    str(Key::mode, "fm"), str(Key::carrierWave, "sawtooth"), num(Key::algo, 6), num(Key::ratio1, 1),
    num(Key::lvl1, 100), num(Key::ratio2, 0.5), num(Key::lvl2, 55), num(Key::lvl3, 0), num(Key::lvl4, 0),
    num(Key::uni, 5), num(Key::det, 22), num(Key::width, 85), num(Key::sub, 25), num(Key::pitchAmt, -1200),
    num(Key::pitchDec, 0.18), num(Key::glide, 0.06), num(Key::choMix, 45), num(Key::choDepth, 60),
    num(Key::choRate, 0.5), str(Key::fltType, "lp24"), num(Key::cutoff, 3800), num(Key::res, 2),
    num(Key::fltEnvAmt, 900), num(Key::fltEnvDec, 0.35), num(Key::atk, 0.005), num(Key::dec, 0.3),
    num(Key::sus, 85), num(Key::rel, 0.25), num(Key::drive, 12), str(Key::charType, "tube"),
    num(Key::verbMix, 18), str(Key::vMode, "poly"),
};
// 26: Dominator
constexpr PresetEntry kEntries26[] = {
    str(Key::mode, "fm"), str(Key::carrierWave, "sawtooth"), num(Key::algo, 6), num(Key::ratio1, 1),
    num(Key::lvl1, 100), num(Key::ratio2, 0.5), num(Key::lvl2, 55), num(Key::lvl3, 0), num(Key::lvl4, 0),
    num(Key::uni, 5), num(Key::det, 30), num(Key::width, 85), num(Key::sub, 25), num(Key::pitchAmt, -2400),
    num(Key::pitchDec, 0.12), num(Key::glide, 0.06), num(Key::choMix, 45), num(Key::choDepth, 60),
    num(Key::choRate, 0.5), str(Key::fltType, "lp24"), num(Key::cutoff, 2600), num(Key::res, 2),
    num(Key::fltEnvAmt, 900), num(Key::fltEnvDec, 0.35), num(Key::atk, 0.005), num(Key::dec, 0.3),
    num(Key::sus, 100), num(Key::rel, 0.25), num(Key::drive, 35), str(Key::charType, "fold"),
    num(Key::verbMix, 18), num(Key::dlyMix, 15), num(Key::dlyTime, 0.19), num(Key::dlyFb, 35),
    str(Key::vMode, "poly"),
};
// 27: Rave Stab
constexpr PresetEntry kEntries27[] = {
    str(Key::mode, "fm"), num(Key::algo, 3), num(Key::ratio2, 1), num(Key::lvl2, 45), num(Key::lvl3, 60),
    num(Key::ratio4, 3.53), num(Key::lvl4, 35), num(Key::uni, 3), num(Key::det, 16), num(Key::width, 70),
    num(Key::choMix, 30), num(Key::atk, 0.001), num(Key::dec, 0.35), num(Key::sus, 0), num(Key::rel, 0.3),
    str(Key::fltType, "lp24"), num(Key::cutoff, 1500), num(Key::fltEnvAmt, 2400), num(Key::fltEnvDec, 0.18),
    num(Key::drive, 20), num(Key::verbMix, 22),
};
// 28: Acid Line
constexpr PresetEntry kEntries28[] = {
    str(Key::mode, "fm"), num(Key::algo, 1), num(Key::lvl2, 35), str(Key::vMode, "legato"),
    num(Key::glide, 0.09), str(Key::fltType, "lp24"), num(Key::cutoff, 900), num(Key::res, 8),
    num(Key::fltEnvAmt, 3200), num(Key::fltEnvDec, 0.16), num(Key::fltEnvSus, 10), num(Key::keyTrk, 40),
    num(Key::drive, 30), str(Key::charType, "tube"), num(Key::sus, 100), num(Key::dlyMix, 18),
    num(Key::dlyTime, 0.375), num(Key::dlyFb, 40), str(Key::seqPat, kAcid),
};
// 29: Doom Drone
constexpr PresetEntry kEntries29[] = {
    str(Key::mode, "both"), str(Key::carrierWave, "sawtooth"), num(Key::algo, 5), num(Key::ratio2, 0.5),
    num(Key::lvl2, 30), num(Key::ratio3, 1.01), num(Key::lvl3, 25), num(Key::ratio4, 1.99),
    num(Key::lvl4, 20), num(Key::fb, 25), num(Key::uni, 3), num(Key::det, 10), num(Key::width, 90),
    num(Key::sub, 45), str(Key::amTrack, "hz"), num(Key::amRateHz, 0.4), num(Key::amDepth, 50),
    str(Key::lfo2Wave, "sh"), num(Key::lfo2Rate, 0.8), num(Key::lfo2Amt, 35), str(Key::lfo2Dest, "filter"),
    num(Key::drift, 40), str(Key::fltType, "lp24"), num(Key::cutoff, 1400), num(Key::res, 3),
    num(Key::tilt, -3), num(Key::verbSize, 9), num(Key::verbDamp, 75), num(Key::verbMix, 55),
    num(Key::atk, 1.2), num(Key::sus, 100), num(Key::rel, 3), str(Key::vMode, "poly"), num(Key::volume, 70),
};
// 30: Sub Bass 808
constexpr PresetEntry kEntries30[] = {
    str(Key::mode, "fm"), num(Key::algo, 1), num(Key::ratio2, 1), num(Key::lvl2, 20), num(Key::sub, 85),
    str(Key::vMode, "legato"), num(Key::glide, 0.05), num(Key::pitchAmt, 1200), num(Key::pitchDec, 0.08),
    str(Key::fltType, "lp24"), num(Key::cutoff, 700), num(Key::tilt, -2), num(Key::drive, 25),
    num(Key::atk, 0.002), num(Key::dec, 0.4), num(Key::sus, 70), num(Key::rel, 0.15), num(Key::verbMix, 0),
    num(Key::dlyMix, 0),
};
// 31: Pump Chords
constexpr PresetEntry kEntries31[] = {
    str(Key::mode, "fm"), num(Key::algo, 3), num(Key::lvl2, 30), num(Key::lvl3, 55), num(Key::ratio4, 2),
    num(Key::lvl4, 25), num(Key::uni, 3), num(Key::det, 14), num(Key::width, 75), num(Key::choMix, 30),
    num(Key::pumpAmt, 65), str(Key::pumpDiv, "1/4"), num(Key::cutoff, 5200), num(Key::atk, 0.03),
    num(Key::sus, 100), num(Key::rel, 0.4), num(Key::verbMix, 30), num(Key::verbDamp, 55), num(Key::tilt, -1),
};
// 32: Dark Choir
constexpr PresetEntry kEntries32[] = {
    str(Key::mode, "both"), num(Key::algo, 6), num(Key::ratio1, 1), num(Key::lvl1, 100), num(Key::ratio2, 2),
    num(Key::lvl2, 40), num(Key::ratio3, 2.997), num(Key::lvl3, 28), num(Key::ratio4, 4), num(Key::lvl4, 18),
    num(Key::uni, 5), num(Key::det, 8), num(Key::width, 80), num(Key::amRateHz, 5.5), num(Key::amDepth, 35),
    num(Key::drift, 25), str(Key::lfo2Wave, "sine"), num(Key::lfo2Rate, 0.15), num(Key::lfo2Amt, 10),
    str(Key::lfo2Dest, "pitch"), str(Key::fltType, "lowpass"), num(Key::cutoff, 2600), num(Key::tilt, -2.5),
    num(Key::verbSize, 10), num(Key::verbDamp, 70), num(Key::verbMix, 60), num(Key::atk, 0.8),
    num(Key::sus, 100), num(Key::rel, 2.5),
};

// Row N uses kEntriesN, and row 0, Init Patch, has no entries at all, so Classic Hoover sits at
// index 25 with kEntries25. Inserting a row in the middle breaks that match and shifts the indices
// find_preset returns. The names are also the keys of kStories in preset_stories.cpp, so a rename
// has to be made in both. A row need not list each setting: a key it omits gets the value of
// P::init(), or the patch's current one when the key is in KEEP_KEYS. Loading Init Patch therefore
// resets the patch except for those kept keys.
constexpr std::array<Preset, kPresetCount> kTable{{
    {"Learn", "Init Patch", {}},
    {"Learn", "Pure Tone (now raise OP2 LEVEL)", kEntries1},
    {"Learn", "Vibrato is just slow FM", kEntries2},
    {"Learn", "Hear AM Sidebands (fixed 220 Hz)", kEntries3},
    {"FM sounds", "Lo-Fi E-Piano", kEntries4},
    {"FM sounds", "Cathedral Bell", kEntries5},
    {"FM sounds", "Deep FM Bass", kEntries6},
    {"FM sounds", "Bold Brass", kEntries7},
    {"FM sounds", "Wood Marimba", kEntries8},
    {"FM sounds", "Glass Chimes", kEntries9},
    {"FM sounds", "Sci-Fi Wobble", kEntries10},
    {"AM sounds", "Warm Tremolo Keys", kEntries11},
    {"AM sounds", "Ring Mod Bell", kEntries12},
    {"AM sounds", "Robot Drone", kEntries13},
    {"FM + AM", "Alien Choir Pad", kEntries14},
    {"FM + AM", "Industrial Growl", kEntries15},
    {"Percussion", "FM Kick", kEntries16},
    {"Percussion", "Snare", kEntries17},
    {"Percussion", "Metal Tom", kEntries18},
    {"Percussion", "Hat Tick", kEntries19},
    {"Percussion", "Laser Zap", kEntries20},
    {"New FM", "True DX E-Piano", kEntries21},
    {"New FM", "Screamer Lead", kEntries22},
    {"New FM", "Additive Organ", kEntries23},
    {"New FM", "Growl Bass", kEntries24},
    {"Hoover and Rave", "Classic Hoover", kEntries25},
    {"Hoover and Rave", "Dominator", kEntries26},
    {"Hoover and Rave", "Rave Stab", kEntries27},
    {"Hoover and Rave", "Acid Line", kEntries28},
    {"Deep and Doom", "Doom Drone", kEntries29},
    {"Deep and Doom", "Sub Bass 808", kEntries30},
    {"Deep and Doom", "Pump Chords", kEntries31},
    {"Deep and Doom", "Dark Choir", kEntries32},
}};

}  // namespace

// constinit: other files may read the table during their own static start-up.
constinit const std::array<Preset, kPresetCount> PRESETS = kTable;
// The same view that Acid Line stores under seqPat, made available outside this file. Both refer
// to the one kAcid text, so an edit to the pattern reaches the preset and the other users of this
// name together.
constinit const std::string_view kAcidPattern = kAcid;

// Finds a factory preset by exact name and gives its index in PRESETS. Zero is a real answer,
// "Init Patch", so test whether the optional holds a value and not whether the index is nonzero.
// "Acid Line" gives 28. The index is only as stable as the row order, so the name is the better
// thing to keep where a choice must survive a change to the table.
std::optional<std::size_t> find_preset(std::string_view name) noexcept {
    // Case and spacing count, so "acid line" finds nothing, and with two rows of one name only the
    // first could be reached.
    for (std::size_t i = 0; i < PRESETS.size(); ++i)
        if (PRESETS[i].name == name) return i;
    return std::nullopt;
}

namespace {

// Shared body of both overloads: `store(fresh)` writes the entries and says whether any
// of them was the routing text.
template <typename Store>
void load_over_defaults(P& patch, Store store) {
    // Building on the defaults stops settings of the previous sound from leaking into the next.
    // Acid Line sets res to 8 and Pure Tone does not mention res: loading Pure Tone after it gives
    // the default res, not 8, unless res is a kept key. The work is done in a separate patch
    // because the old one is still needed for the values copied next.
    P fresh = P::init();
    // Kept keys are copied before the entries are stored, so they replace the defaults but give
    // way to an entry that names the same key. Were volume a kept key, Doom Drone would still set
    // it to 70. A key for which the old patch has no value is skipped and stays at its default.
    for (Key k : KEEP_KEYS)
        if (auto v = patch.get(k)) fresh.set(k, *v);
    // The answer comes from the entries and not from `fresh`, so an algoGraph value that came from
    // the defaults or the kept keys does not count as given by the load.
    const bool has_graph = store(fresh);
    // Runs once all the entries are in, so it sees the complete patch whatever order they came in,
    // and before the assignment, so `patch` never holds a state that has not been through it.
    migrate_graph(fresh, has_graph);
    // The only change made to `patch`, and the last step: an exception thrown while the new patch
    // is being built leaves the old sound in place. It also means that entries which view values
    // inside `patch` itself remain readable until all of them have been stored.
    patch = std::move(fresh);
}

}  // namespace

// Loads a list of key and value pairs under the same rule as the factory presets. The values
// already carry their type, so they are passed on as they are, with no check here. Entries are
// stored in order, so when a key appears twice the later value is the one set last. An empty list
// is no error: it gives the defaults with the kept keys on top, as Init Patch does.
void apply_preset(P& patch, std::span<const std::pair<Key, PVal>> entries) {
    // Capturing by reference is enough, because load_over_defaults calls the function before it
    // returns and does not store it.
    load_over_defaults(patch, [&](P& fresh) {
        bool has_graph = false;
        for (const auto& [k, v] : entries) {
            fresh.set(k, v);
            // Once true, the flag has to stay true; assigning the comparison alone would report
            // only the last entry. For the keys algo, algoGraph, cutoff it goes false, true, true.
            // Only the presence of the key counts, not its value.
            has_graph = has_graph || k == Key::algoGraph;
        }
        return has_graph;
    });
}

// Loads a factory preset. It differs from the other overload only in how an entry is unpacked,
// since the constexpr tables hold a flag with a number and a text instead of a PVal. Deep FM Bass,
// for example, stores its twelve entries over the defaults: mode goes through set_str as "fm",
// cutoff through set_num as 1800, and so on.
void apply_preset(P& patch, const Preset& preset) {
    load_over_defaults(patch, [&](P& fresh) {
        bool has_graph = false;
        for (const PresetEntry& e : preset.entries) {
            // The flag must decide which field is read, because the other one holds only filler:
            // taking `num` from the entry for mode would store 0 in place of "fm".
            if (e.is_string)
                fresh.set_str(e.key, e.str);
            else
                fresh.set_num(e.key, e.num);
            // None of the kEntries tables names algoGraph, so for the factory presets this stays
            // false and migrate_graph is told that no routing text was given, even where algo is
            // set, as in Screamer Lead. A preset that does list the key is reported without
            // further changes.
            has_graph = has_graph || e.key == Key::algoGraph;
        }
        return has_graph;
    });
}

}  // namespace tessaphon
