// The control table rows and their lookups.
#include "ui/panels/control_table.h"

#include <array>
#include <cmath>

namespace tessaphon::ui {
namespace {

// Joins the screen data written here, such as section, label, curve and help, with the ranges,
// resets and accepted values of the parameter catalogue. kRows lists the rows in drawing order,
// make_spec merges one row with its catalogue entry, and table() does this for the whole list on
// first use and keeps the result. The lookups read that one table by section or by key and return
// pointers or spans into it, so callers own nothing. It does not change after it is built.
constexpr Curve lin = Curve::linear, expo = Curve::exponential, sq = Curve::squared;

// What the screen adds to a catalogue key; range, reset and option values are the catalogue's.
struct Row {
    // Matched as text by section_specs, so a misspelt name makes a section of its own.
    std::string_view section;
    // The tie to the catalogue: make_spec looks up range, reset, options and the parameter's text
    // name through it.
    Key key;
    std::string_view label;
    // Carried into KnobSpec and cast there to FmtKind, so the number must be one of that enum's
    // values.
    std::uint8_t fmt = 0;
    Curve curve = Curve::linear;
    bool bipolar = false;
    bool compact = false;
    std::string_view help;
    std::span<const std::string_view> option_labels;  // non-empty exactly for choice rows
};

constexpr Row knob(std::string_view section, Key key, std::string_view label, std::uint8_t fmt, Curve curve,
                   bool bipolar, bool compact, std::string_view help) {
    return Row{section, key, label, fmt, curve, bipolar, compact, help, {}};
}

constexpr Row choice(std::string_view section, Key key, std::string_view label,
                     std::span<const std::string_view> labels) {
    return Row{section, key, label, 0, Curve::linear, false, false, {}, labels};
}

// The rows hold spans over these arrays, not copies, and pair them with option values by position,
// so their order must follow the catalogue's choices. This one serves four rows: the carrier, the
// FM and AM modulators and LFO 1.
constexpr std::string_view kWave[] = {"SIN", "TRI", "SQR", "SAW"};
// Has a fifth entry for LFO 2, so the two LFOs cannot share one wave list.
constexpr std::string_view kWave2[] = {"SIN", "TRI", "SQR", "SAW", "S&H"};
constexpr std::string_view kVMode[] = {"POLY", "MONO", "LEGATO"};
constexpr std::string_view kAmTrack[] = {"FIXED HZ", "RATIO"};
// Both LFOs use this list and kLfoSync, so a change to either reaches two rows.
constexpr std::string_view kLfoDest[] = {"PITCH", "TREM", "FM IDX", "AM DEP", "FILTER"};
constexpr std::string_view kLfoSync[] = {"OFF", "1/1", "1/2", "1/4", "1/8", "1/16"};
constexpr std::string_view kFltType[] = {"LP12", "LP24", "BP", "HP"};
constexpr std::string_view kCharType[] = {"TUBE", "FOLD", "CRUSH"};
// In the usual notation the dot is a dotted eighth and T a triplet: at 120 beats per minute 375 ms
// and about 167 ms.
constexpr std::string_view kDlySync[] = {"OFF", "1/4", "1/8", "1/8.", "1/8T", "1/16"};
constexpr std::string_view kPumpDiv[] = {"1/4", "1/8"};
constexpr std::string_view kArpMode[] = {"UP", "DOWN", "UP-DN", "RAND", "ORDER"};
constexpr std::string_view kArpOct[] = {"1", "2", "3", "4"};
constexpr std::string_view kArpDiv[] = {"1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32"};
constexpr std::string_view kSeqLen[] = {"8", "16"};
constexpr std::string_view kSeqDiv[] = {"1/8", "1/16", "1/32"};
constexpr std::string_view kBounceBars[] = {"1", "2", "4"};
// The header's strip has its own copy of these labels, kModeSeg; a new mode has to be added in
// both.
constexpr std::string_view kMode[] = {"FM", "AM", "FM+AM"};
constexpr std::string_view kAlgo[] = {"STACK", "STACK+1", "PAIRS", "BRANCH", "FAN", "ORGAN"};

// Drawing order inside each section; sections are contiguous.
constexpr std::array<Row, kKnobSpecCount> kRows = {{
    choice("car", Key::carrierWave, "WAVE", kWave),
    knob("car", Key::glide, "GLIDE", 1, sq, false, false, "Glide time"),
    knob("car", Key::pitchAmt, "PITCH AMT", 4, lin, true, false, "Pitch envelope amount in cents"),
    knob("car", Key::pitchDec, "PITCH DEC", 1, expo, false, false, "Pitch envelope decay time"),
    choice("voice", Key::vMode, "MODE", kVMode),
    knob("voice", Key::uni, "UNISON", 8, lin, false, false, "Unison voice count"),
    knob("voice", Key::det, "DETUNE", 4, lin, false, false, "Unison detune spread in cents"),
    knob("voice", Key::width, "WIDTH", 2, lin, false, false, "Unison stereo width"),
    knob("voice", Key::sub, "SUB", 2, lin, false, false, "Sub oscillator level"),
    choice("fm", Key::fmWave, "MOD WAVE", kWave),
    knob("fm", Key::fb, "FEEDBACK", 2, lin, false, false, "Operator 4 feedback amount"),
    knob("fm", Key::fmOffset, "OFFSET", 5, lin, true, false, "FM modulator offset in hertz"),
    knob("fm", Key::fmEnvAmt, "ENV AMT", 2, lin, false, false, "FM envelope amount"),
    knob("fm", Key::fmEnvAtk, "ENV ATK", 1, expo, false, false, "FM envelope attack"),
    knob("fm", Key::fmEnvDec, "ENV DEC", 1, expo, false, false, "FM envelope decay"),
    choice("am", Key::amWave, "MOD WAVE", kWave),
    choice("am", Key::amTrack, "RATE MODE", kAmTrack),
    knob("am", Key::amRateHz, "RATE", 0, expo, false, false, "AM rate in hertz"),
    knob("am", Key::amRatio, "RATIO", 3, expo, false, false, "AM ratio relative to the note"),
    knob("am", Key::amDepth, "DEPTH", 2, lin, false, false, "AM depth, 200 percent is ring modulation"),
    knob("env", Key::atk, "ATTACK", 1, expo, false, false, "Time from silence to full level when a note starts, 1 ms to 4 s"),
    knob("env", Key::dec, "DECAY", 1, expo, false, false, "Time to fall from full level to the sustain level, 1 ms to 4 s"),
    knob("env", Key::sus, "SUSTAIN", 2, lin, false, false, "Level held while the key stays down, percent of full"),
    knob("env", Key::rel, "RELEASE", 1, expo, false, false, "Time to fade to silence after the key is let go, 5 ms to 8 s"),
    choice("lfo", Key::lfoWave, "WAVE", kWave),
    choice("lfo", Key::lfoDest, "TARGET", kLfoDest),
    knob("lfo", Key::lfoRate, "RATE", 0, expo, false, false, "Speed of LFO 1 in cycles per second (parked while SYNC sets it)"),
    knob("lfo", Key::lfoAmt, "AMOUNT", 2, lin, false, false, "How far LFO 1 moves its target, percent of the full swing"),
    choice("lfo", Key::lfo1Sync, "SYNC", kLfoSync),
    choice("lfo2", Key::lfo2Wave, "WAVE", kWave2),
    choice("lfo2", Key::lfo2Dest, "TARGET", kLfoDest),
    knob("lfo2", Key::lfo2Rate, "RATE", 0, expo, false, false, "Speed of LFO 2 in cycles per second (parked while SYNC sets it)"),
    knob("lfo2", Key::lfo2Amt, "AMOUNT", 2, lin, false, false, "How far LFO 2 moves its target, percent of the full swing"),
    knob("lfo2", Key::drift, "DRIFT", 2, lin, false, false, "Slow random drift on operator levels"),
    choice("lfo2", Key::lfo2Sync, "SYNC", kLfoSync),
    choice("flt", Key::fltType, "TYPE", kFltType),
    knob("flt", Key::cutoff, "CUTOFF", 0, expo, false, false, "Frequency above which the low-pass filter cuts, in hertz"),
    knob("flt", Key::res, "RESO", 10, expo, false, false, "Resonance (Q) of the filter: a ringing peak at the cutoff, higher is sharper"),
    knob("flt", Key::keyTrk, "KEY TRK", 2, lin, false, false, "Filter key tracking"),
    knob("flt", Key::fltEnvAmt, "ENV AMT", 4, lin, true, false, "Filter envelope amount in cents"),
    knob("flt", Key::fltEnvAtk, "ENV ATK", 1, expo, false, false, "Filter envelope attack"),
    knob("flt", Key::fltEnvDec, "ENV DEC", 1, expo, false, false, "Filter envelope decay"),
    knob("flt", Key::fltEnvSus, "ENV SUS", 2, lin, false, false, "Filter envelope sustain"),
    choice("char", Key::charType, "TYPE", kCharType),
    knob("char", Key::drive, "AMOUNT", 2, lin, false, false, "Character drive amount"),
    knob("char", Key::tilt, "TILT", 9, lin, true, false, "Tilt EQ in decibels"),
    knob("cho", Key::choRate, "RATE", 0, expo, false, false, "How fast the two chorus delays drift, in cycles per second"),
    knob("cho", Key::choDepth, "DEPTH", 2, lin, false, false, "How far the chorus delays drift, percent: more is wider and more detuned"),
    knob("cho", Key::choMix, "MIX", 2, lin, false, false, "Share of the chorused sound in the output, percent"),
    knob("dly", Key::dlyTime, "TIME", 1, expo, false, false, "Gap between echoes, 30 ms to 1 s (parked while SYNC sets it)"),
    knob("dly", Key::dlyFb, "FEEDBACK", 2, lin, false, false, "Share of each echo fed back into the next, percent: more repeats"),
    knob("dly", Key::dlyMix, "MIX", 2, lin, false, false, "Loudness of the echoes against the dry sound, percent"),
    choice("dly", Key::dlySync, "SYNC", kDlySync),
    knob("verb", Key::verbSize, "SIZE", 1, expo, false, false, "Length of the reverb tail, 0.2 to 12 s: bigger room, longer tail"),
    knob("verb", Key::verbDamp, "DAMP", 2, lin, false, false, "Reverb damping"),
    knob("verb", Key::verbMix, "MIX", 2, lin, false, false, "Loudness of the reverb against the dry sound, percent"),
    choice("pump", Key::pumpDiv, "DIVISION", kPumpDiv),
    knob("pump", Key::pumpAmt, "AMOUNT", 2, lin, false, false, "Pump ducking amount"),
    knob("io", Key::micLevel, "LEVEL", 2, lin, false, true, "Microphone ring mod level"),
    choice("arp", Key::arpMode, "MODE", kArpMode),
    choice("arp", Key::arpOct, "OCT", kArpOct),
    choice("arp", Key::arpDiv, "DIV", kArpDiv),
    knob("arp", Key::arpGate, "GATE", 2, lin, false, true, "How long each arpeggio note sounds, percent of its step"),
    knob("arp", Key::arpSwing, "SWING", 2, lin, false, true, "Delay of every second arpeggio step, percent: 0 is straight, more shuffles"),
    choice("seq", Key::seqLen, "LEN", kSeqLen),
    choice("seq", Key::seqDiv, "DIV", kSeqDiv),
    knob("seq", Key::seqGate, "GATE", 2, lin, false, true, "How long each sequencer note sounds, percent of its step"),
    knob("clock", Key::arpBpm, "TEMPO", 6, lin, false, true, "Master tempo in beats per minute"),
    choice("bounce", Key::bounceBars, "BARS", kBounceBars),
    choice("head", Key::mode, "MODE", kMode),
    knob("vol", Key::volume, "VOL", 2, lin, false, true, "Master volume"),
    choice("fmalgo", Key::algo, "ALGO", kAlgo),
    knob("op1", Key::ratio1, "RATIO", 3, expo, false, true, "Operator 1 frequency ratio"),
    knob("op1", Key::lvl1, "LEVEL", 2, lin, false, true, "Operator 1 level"),
    knob("op2", Key::ratio2, "RATIO", 3, expo, false, true, "Operator 2 frequency ratio"),
    knob("op2", Key::lvl2, "LEVEL", 2, lin, false, true, "Operator 2 level"),
    knob("op3", Key::ratio3, "RATIO", 3, expo, false, true, "Operator 3 frequency ratio"),
    knob("op3", Key::lvl3, "LEVEL", 2, lin, false, true, "Operator 3 level"),
    knob("op4", Key::ratio4, "RATIO", 3, expo, false, true, "Operator 4 frequency ratio"),
    knob("op4", Key::lvl4, "LEVEL", 2, lin, false, true, "Operator 4 level"),
    knob("op5", Key::ratio5, "RATIO", 3, expo, false, true, "Operator 5 frequency ratio"),
    knob("op5", Key::lvl5, "LEVEL", 2, lin, false, true, "Operator 5 level"),
    knob("op6", Key::ratio6, "RATIO", 3, expo, false, true, "Operator 6 frequency ratio"),
    knob("op6", Key::lvl6, "LEVEL", 2, lin, false, true, "Operator 6 level"),
}};

// Builds one finished spec. The catalogue's accept kind picks the variant, not whether the row
// came from knob() or choice(), so the helper used in kRows has to agree with the catalogue.
KnobSpec make_spec(const Row& row) {
    const CatalogueRow& cat = catalogue_row(row.key);
    KnobSpec s;
    s.section = row.section;
    // The name comes from the catalogue, so lookups by text use its spelling rather than the
    // enumerator's.
    s.key = cat.name;
    s.label = row.label;
    s.id = row.key;
    if (cat.accept == Accept::range) {
        s.variant = KnobVariant::continuous;
        s.help = row.help;
        s.lo = cat.lo;
        s.hi = cat.hi;
        s.reset = cat.num_default;
        s.fmt = row.fmt;
        s.curve = row.curve;
        s.bipolar = row.bipolar;
        s.compact = row.compact;
        // Leaves options and labels empty, which makes option_index and nearest_num_option return
        // none for a knob.
        return s;
    }
    s.variant = KnobVariant::choice;
    // Numbers go in before strings, keeping the catalogue's order, because option i is shown under
    // label i. A choice with the values 8 and 16 needs its two labels in that order.
    for (double v : cat.num_choices) s.options.emplace_back(v);
    // The text is copied into a std::string, so an option owns its characters while the labels
    // below stay views of literals.
    for (std::string_view v : cat.str_choices) s.options.emplace_back(std::string(v));
    s.option_labels.assign(row.option_labels.begin(), row.option_labels.end());
    return s;
}

const std::vector<KnobSpec>& table() {
    // Built once on the first call, which C++ makes thread-safe for a local static, and constant
    // afterwards. Pointers and spans handed out therefore stay valid for the rest of the run.
    // kRows has to hold exactly kKnobSpecCount rows: more do not compile, and with fewer
    // std::array fills the end with blank rows that would get specs too.
    static const std::vector<KnobSpec> specs = [] {
        std::vector<KnobSpec> v;
        v.reserve(kRows.size());
        for (const Row& r : kRows) v.push_back(make_spec(r));
        return v;
    }();
    return specs;
}

}  // namespace

std::span<const KnobSpec> knob_specs() { return table(); }

std::span<const KnobSpec> section_specs(std::string_view section) {
    const auto& t = table();
    // Skips to the section's first row. For "voice" the four "car" rows are passed and first is 4;
    // an unknown name runs to the end, which makes the span below empty.
    std::size_t first = 0;
    while (first < t.size() && t[first].section != section) ++first;
    // Stops at the first row of another section: "voice" ends at 9, giving subspan(4, 5). Rows of
    // the section placed further down would be left out, so a section must stay in one block.
    std::size_t last = first;
    while (last < t.size() && t[last].section == section) ++last;
    return std::span<const KnobSpec>(t).subspan(first, last - first);
}

// A linear scan that compares text; the first match wins, and the pointer aims into the static
// table.
const KnobSpec* knob_spec(std::string_view key) {
    for (const KnobSpec& s : table())
        if (s.key == key) return &s;
    return nullptr;
}

const KnobSpec* knob_spec_ext(std::string_view key) {
    const KnobSpec* s = knob_spec(key);
    // The null test comes first, so an unknown key and a choice row both come back as null.
    return s && s->is_continuous() ? s : nullptr;
}

const KnobSpec* choice_spec(std::string_view key) {
    const KnobSpec* s = knob_spec(key);
    return s && s->is_choice() ? s : nullptr;
}

// Compares type as well as value: the number 8 does not match the string "8", and 7.999 does not
// match 8. A value outside the list gives none, not the nearest.
std::optional<std::size_t> option_index(const KnobSpec& spec, const PVal& value) {
    for (std::size_t i = 0; i < spec.options.size(); ++i)
        if (spec.options[i] == value) return i;
    return std::nullopt;
}

std::optional<double> nearest_num_option(const KnobSpec& spec, double x) {
    // An empty best also means "nothing found yet", so the first numeric option is taken whatever
    // its distance.
    std::optional<double> best;
    double best_dist = 0.0;
    for (const PVal& o : spec.options) {
        // String options are passed over before std::get<double>, which would throw on them.
        if (!is_num(o)) continue;
        const double v = std::get<double>(o);
        const double d = std::abs(v - x);
        // Strictly less keeps the earlier option on a tie: with 1, 2, 4 and x = 3 the distances
        // are 2, 1 and 1, and 2 is returned.
        if (!best || d < best_dist) {
            best = v;
            best_dist = d;
        }
    }
    return best;
}

}  // namespace tessaphon::ui
