// The catalogue table, key lookup and the patch slots.
#include "state/catalogue.h"

#include <cstring>

namespace tessaphon {
namespace {

// Classic STACK with a depth-0 feedback loop on operator 4 (64 characters).
constexpr std::string_view kDefaultGraph =
    R"({"a":"c1","e":[[2,1],[3,2],[4,3]],"c":[1],"l":[{"o":[4],"d":0}]})";

// Macros rather than constants, because the compiler joins adjacent string literals but not
// string_view objects. Four groups of four make the sixteen elements of one JSON array.
#define TESSAPHON_STEP R"({"n":0,"g":1,"a":0,"s":0,"r":1})"
#define TESSAPHON_STEP4 TESSAPHON_STEP "," TESSAPHON_STEP "," TESSAPHON_STEP "," TESSAPHON_STEP
// Sixteen gated steps on the root note.
constexpr std::string_view kDefaultSeqPat =
    "[" TESSAPHON_STEP4 "," TESSAPHON_STEP4 "," TESSAPHON_STEP4 "," TESSAPHON_STEP4 "]";
#undef TESSAPHON_STEP4
#undef TESSAPHON_STEP

// The choice lists that the table rows below point to. Some serve several rows: kWaveChoices
// belongs to carrierWave, fmWave, amWave and lfoWave, so an edit there changes all four.
constexpr std::string_view kModeChoices[] = {"fm", "am", "both"};
constexpr std::string_view kWaveChoices[] = {"sine", "triangle", "square", "sawtooth"};
constexpr std::string_view kVModeChoices[] = {"poly", "mono", "legato"};
constexpr double kAlgoChoices[] = {1, 2, 3, 4, 5, 6};
constexpr std::string_view kAmTrackChoices[] = {"hz", "ratio"};
constexpr std::string_view kLfoDestChoices[] = {"pitch", "tremolo", "index", "depth", "filter"};
// Separate from kWaveChoices because of the extra "sh", which only the lfo2Wave row offers.
constexpr std::string_view kLfo2WaveChoices[] = {"sine", "triangle", "square", "sawtooth", "sh"};
constexpr std::string_view kFltTypeChoices[] = {"lowpass", "lp24", "bandpass", "highpass"};
constexpr std::string_view kCharTypeChoices[] = {"tube", "fold", "crush"};
constexpr std::string_view kPumpDivChoices[] = {"1/4", "1/8"};
constexpr std::string_view kDlySyncChoices[] = {"off", "1/4", "1/8", "1/8.", "1/8T", "1/16"};
constexpr std::string_view kLfoSyncChoices[] = {"off", "1/1", "1/2", "1/4", "1/8", "1/16"};
constexpr double kBounceBarsChoices[] = {1, 2, 4};
constexpr std::string_view kArpModeChoices[] = {"up", "down", "updown", "random", "order"};
constexpr double kArpOctChoices[] = {1, 2, 3, 4};
constexpr std::string_view kArpDivChoices[] = {"1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32"};
constexpr double kSeqLenChoices[] = {8, 16};
constexpr std::string_view kSeqDivChoices[] = {"1/8", "1/16", "1/32"};

}  // namespace

// One row per key: key, name, kind, number default, text default, accept rule, lower and upper
// bound, number choices, text choices, unit. Columns that do not apply to a row hold 0, "" or {}.
// For example, glide is a number that starts at 0 with the range 0 to 0.8 s, while vMode is text
// that starts as "poly" and takes its choices from kVModeChoices. A new row must stand at the
// position of its Key value, which the static_assert below enforces.
constexpr std::array<CatalogueRow, kKeyCount> DEFAULTS = {{
    {Key::mode, "mode", Kind::string, 0, "fm", Accept::str_choice, 0, 0, {}, kModeChoices, ""},
    {Key::carrierWave, "carrierWave", Kind::string, 0, "sine", Accept::str_choice, 0, 0, {}, kWaveChoices, ""},
    {Key::glide, "glide", Kind::number, 0, "", Accept::range, 0, 0.8, {}, {}, "s"},
    {Key::pitchAmt, "pitchAmt", Kind::number, 0, "", Accept::range, -2400, 4800, {}, {}, "cents"},
    {Key::pitchDec, "pitchDec", Kind::number, 0.15, "", Accept::range, 0.01, 2, {}, {}, "s"},
    {Key::vMode, "vMode", Kind::string, 0, "poly", Accept::str_choice, 0, 0, {}, kVModeChoices, ""},
    {Key::uni, "uni", Kind::number, 1, "", Accept::range, 1, 7, {}, {}, "voices"},
    {Key::det, "det", Kind::number, 14, "", Accept::range, 0, 60, {}, {}, "cents"},
    {Key::width, "width", Kind::number, 60, "", Accept::range, 0, 100, {}, {}, "%"},
    {Key::sub, "sub", Kind::number, 0, "", Accept::range, 0, 100, {}, {}, "%"},
    {Key::algo, "algo", Kind::number, 1, "", Accept::num_choice, 0, 0, kAlgoChoices, {}, "classic algorithm number"},
    {Key::fb, "fb", Kind::number, 0, "", Accept::range, 0, 100, {}, {}, "%"},
    {Key::algoGraph, "algoGraph", Kind::string, 0, kDefaultGraph, Accept::text, 0, 0, {}, {}, ""},
    {Key::ratio1, "ratio1", Kind::number, 1, "", Accept::range, 0.25, 12, {}, {}, "× note frequency"},
    {Key::ratio2, "ratio2", Kind::number, 2, "", Accept::range, 0.25, 12, {}, {}, "× note frequency"},
    {Key::ratio3, "ratio3", Kind::number, 1, "", Accept::range, 0.25, 12, {}, {}, "× note frequency"},
    {Key::ratio4, "ratio4", Kind::number, 1, "", Accept::range, 0.25, 12, {}, {}, "× note frequency"},
    {Key::ratio5, "ratio5", Kind::number, 1, "", Accept::range, 0.25, 12, {}, {}, "× note frequency"},
    {Key::ratio6, "ratio6", Kind::number, 1, "", Accept::range, 0.25, 12, {}, {}, "× note frequency"},
    {Key::lvl1, "lvl1", Kind::number, 100, "", Accept::range, 0, 100, {}, {}, "%"},
    {Key::lvl2, "lvl2", Kind::number, 39, "", Accept::range, 0, 100, {}, {}, "%"},
    {Key::lvl3, "lvl3", Kind::number, 0, "", Accept::range, 0, 100, {}, {}, "%"},
    {Key::lvl4, "lvl4", Kind::number, 0, "", Accept::range, 0, 100, {}, {}, "%"},
    {Key::lvl5, "lvl5", Kind::number, 0, "", Accept::range, 0, 100, {}, {}, "%"},
    {Key::lvl6, "lvl6", Kind::number, 0, "", Accept::range, 0, 100, {}, {}, "%"},
    {Key::fmWave, "fmWave", Kind::string, 0, "sine", Accept::str_choice, 0, 0, {}, kWaveChoices, ""},
    {Key::fmOffset, "fmOffset", Kind::number, 0, "", Accept::range, -25, 25, {}, {}, "Hz"},
    {Key::fmEnvAmt, "fmEnvAmt", Kind::number, 35, "", Accept::range, 0, 100, {}, {}, "%"},
    {Key::fmEnvAtk, "fmEnvAtk", Kind::number, 0.002, "", Accept::range, 0.001, 2, {}, {}, "s"},
    {Key::fmEnvDec, "fmEnvDec", Kind::number, 0.3, "", Accept::range, 0.01, 4, {}, {}, "s"},
    {Key::amWave, "amWave", Kind::string, 0, "sine", Accept::str_choice, 0, 0, {}, kWaveChoices, ""},
    {Key::amTrack, "amTrack", Kind::string, 0, "hz", Accept::str_choice, 0, 0, {}, kAmTrackChoices, ""},
    {Key::amRateHz, "amRateHz", Kind::number, 5.5, "", Accept::range, 0.1, 2000, {}, {}, "Hz"},
    {Key::amRatio, "amRatio", Kind::number, 1, "", Accept::range, 0.25, 12, {}, {}, "× note frequency"},
    {Key::amDepth, "amDepth", Kind::number, 60, "", Accept::range, 0, 200, {}, {}, "% (200 = ring modulation)"},
    {Key::atk, "atk", Kind::number, 0.005, "", Accept::range, 0.001, 4, {}, {}, "s"},
    {Key::dec, "dec", Kind::number, 0.18, "", Accept::range, 0.001, 4, {}, {}, "s"},
    {Key::sus, "sus", Kind::number, 65, "", Accept::range, 0, 100, {}, {}, "%"},
    {Key::rel, "rel", Kind::number, 0.32, "", Accept::range, 0.005, 8, {}, {}, "s"},
    {Key::lfoWave, "lfoWave", Kind::string, 0, "sine", Accept::str_choice, 0, 0, {}, kWaveChoices, ""},
    {Key::lfoRate, "lfoRate", Kind::number, 5, "", Accept::range, 0.05, 30, {}, {}, "Hz"},
    {Key::lfoAmt, "lfoAmt", Kind::number, 0, "", Accept::range, 0, 100, {}, {}, "%"},
    {Key::lfoDest, "lfoDest", Kind::string, 0, "pitch", Accept::str_choice, 0, 0, {}, kLfoDestChoices, ""},
    {Key::lfo2Wave, "lfo2Wave", Kind::string, 0, "sine", Accept::str_choice, 0, 0, {}, kLfo2WaveChoices, ""},
    {Key::lfo2Rate, "lfo2Rate", Kind::number, 2, "", Accept::range, 0.05, 30, {}, {}, "Hz"},
    {Key::lfo2Amt, "lfo2Amt", Kind::number, 0, "", Accept::range, 0, 100, {}, {}, "%"},
    {Key::lfo2Dest, "lfo2Dest", Kind::string, 0, "filter", Accept::str_choice, 0, 0, {}, kLfoDestChoices, ""},
    {Key::drift, "drift", Kind::number, 0, "", Accept::range, 0, 100, {}, {}, "%"},
    {Key::fltType, "fltType", Kind::string, 0, "lowpass", Accept::str_choice, 0, 0, {}, kFltTypeChoices, ""},
    {Key::cutoff, "cutoff", Kind::number, 12000, "", Accept::range, 40, 18000, {}, {}, "Hz"},
    {Key::res, "res", Kind::number, 0.8, "", Accept::range, 0.3, 24, {}, {}, "resonance"},
    {Key::keyTrk, "keyTrk", Kind::number, 0, "", Accept::range, 0, 100, {}, {}, "%"},
    {Key::fltEnvAmt, "fltEnvAmt", Kind::number, 0, "", Accept::range, -4800, 4800, {}, {}, "cents"},
    {Key::fltEnvAtk, "fltEnvAtk", Kind::number, 0.005, "", Accept::range, 0.001, 2, {}, {}, "s"},
    {Key::fltEnvDec, "fltEnvDec", Kind::number, 0.25, "", Accept::range, 0.01, 4, {}, {}, "s"},
    {Key::fltEnvSus, "fltEnvSus", Kind::number, 0, "", Accept::range, 0, 100, {}, {}, "%"},
    {Key::drive, "drive", Kind::number, 0, "", Accept::range, 0, 100, {}, {}, "%"},
    {Key::charType, "charType", Kind::string, 0, "tube", Accept::str_choice, 0, 0, {}, kCharTypeChoices, ""},
    {Key::tilt, "tilt", Kind::number, 0, "", Accept::range, -6, 6, {}, {}, "dB"},
    {Key::choRate, "choRate", Kind::number, 0.6, "", Accept::range, 0.05, 8, {}, {}, "Hz"},
    {Key::choDepth, "choDepth", Kind::number, 50, "", Accept::range, 0, 100, {}, {}, "%"},
    {Key::choMix, "choMix", Kind::number, 0, "", Accept::range, 0, 100, {}, {}, "%"},
    {Key::dlyTime, "dlyTime", Kind::number, 0.32, "", Accept::range, 0.03, 1, {}, {}, "s"},
    {Key::dlyFb, "dlyFb", Kind::number, 35, "", Accept::range, 0, 90, {}, {}, "%"},
    {Key::dlyMix, "dlyMix", Kind::number, 0, "", Accept::range, 0, 100, {}, {}, "%"},
    {Key::verbSize, "verbSize", Kind::number, 2.2, "", Accept::range, 0.2, 12, {}, {}, "s (reverb length)"},
    {Key::verbMix, "verbMix", Kind::number, 18, "", Accept::range, 0, 100, {}, {}, "%"},
    {Key::verbDamp, "verbDamp", Kind::number, 0, "", Accept::range, 0, 100, {}, {}, "%"},
    {Key::pumpAmt, "pumpAmt", Kind::number, 0, "", Accept::range, 0, 100, {}, {}, "%"},
    {Key::pumpDiv, "pumpDiv", Kind::string, 0, "1/4", Accept::str_choice, 0, 0, {}, kPumpDivChoices, ""},
    {Key::dlySync, "dlySync", Kind::string, 0, "off", Accept::str_choice, 0, 0, {}, kDlySyncChoices, ""},
    {Key::lfo1Sync, "lfo1Sync", Kind::string, 0, "off", Accept::str_choice, 0, 0, {}, kLfoSyncChoices, ""},
    {Key::lfo2Sync, "lfo2Sync", Kind::string, 0, "off", Accept::str_choice, 0, 0, {}, kLfoSyncChoices, ""},
    {Key::bounceBars, "bounceBars", Kind::number, 2, "", Accept::num_choice, 0, 0, kBounceBarsChoices, {}, "bars"},
    {Key::volume, "volume", Kind::number, 75, "", Accept::range, 0, 100, {}, {}, "%"},
    {Key::micLevel, "micLevel", Kind::number, 80, "", Accept::range, 0, 150, {}, {}, "%"},
    {Key::arpMode, "arpMode", Kind::string, 0, "up", Accept::str_choice, 0, 0, {}, kArpModeChoices, ""},
    {Key::arpOct, "arpOct", Kind::number, 2, "", Accept::num_choice, 0, 0, kArpOctChoices, {}, "octaves"},
    {Key::arpBpm, "arpBpm", Kind::number, 120, "", Accept::range, 40, 240, {}, {}, "BPM"},
    {Key::arpDiv, "arpDiv", Kind::string, 0, "1/16", Accept::str_choice, 0, 0, {}, kArpDivChoices, ""},
    {Key::arpGate, "arpGate", Kind::number, 60, "", Accept::range, 5, 100, {}, {}, "%"},
    {Key::arpSwing, "arpSwing", Kind::number, 50, "", Accept::range, 50, 75, {}, {}, "%"},
    {Key::seqLen, "seqLen", Kind::number, 16, "", Accept::num_choice, 0, 0, kSeqLenChoices, {}, "steps"},
    {Key::seqDiv, "seqDiv", Kind::string, 0, "1/16", Accept::str_choice, 0, 0, {}, kSeqDivChoices, ""},
    {Key::seqGate, "seqGate", Kind::number, 60, "", Accept::range, 5, 100, {}, {}, "%"},
    {Key::seqPat, "seqPat", Kind::string, 0, kDefaultSeqPat, Accept::text, 0, 0, {}, {}, ""},
}};

namespace {

// key_name and the hash table treat a row's position as the key's index, so a row out of place
// would give one key the name of another. Checking this at compile time turns such a slip into a
// build error.
constexpr bool rows_in_key_order() {
    for (std::size_t i = 0; i < kKeyCount; ++i)
        if (key_index(DEFAULTS[i].key) != i) return false;
    return true;
}
static_assert(rows_in_key_order(), "catalogue rows must follow the Key enumeration");

// Open-addressed table of key indices by FNV-1a hash of the name, built at compile time.
constexpr std::size_t kHashSlots = 256;
// Marks a free slot, so 0xff can never be a stored key index. At most 255 keys fit, which also
// leaves at least one of the 256 slots free, and the probing loops need a free slot to stop.
constexpr std::uint8_t kNoSlot = 0xff;

// Building the table and looking names up must both use this function, or find_key would start
// probing at the wrong slot. The multiplication wraps modulo 2^32, which is well defined for
// unsigned values.
constexpr std::uint32_t name_hash(std::string_view s) noexcept {
    std::uint32_t h = 2166136261u;
    for (char c : s) {
        // The cast gives the same hash whether plain char is signed or not.
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

// Names that hash to a taken slot move on to the next free one, and the mask wraps the search:
// after slot 255 comes (255 + 1) & 255 = 0.
constexpr std::array<std::uint8_t, kHashSlots> build_hash_table() {
    std::array<std::uint8_t, kHashSlots> t{};
    for (auto& s : t) s = kNoSlot;
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        // Masking with kHashSlots - 1 equals taking the remainder only because kHashSlots is a
        // power of two; keep it one when resizing.
        std::size_t slot = name_hash(DEFAULTS[i].name) & (kHashSlots - 1);
        while (t[slot] != kNoSlot) slot = (slot + 1) & (kHashSlots - 1);
        t[slot] = static_cast<std::uint8_t>(i);
    }
    return t;
}
constexpr std::array<std::uint8_t, kHashSlots> kHashTable = build_hash_table();

// str_ returns a reference even when there is no text to refer to, so the empty result must be an
// object that outlives the call.
const std::string kEmpty;

}  // namespace

// A direct index without a search or bounds check: k must be a real key, not the count.
std::string_view key_name(Key k) noexcept { return DEFAULTS[key_index(k)].name; }

// Follows the same probe path as build_hash_table. Different names may share a path, so the full
// name is compared at each step. Reaching a free slot proves the name unknown, because the table
// would have put it there at the latest and no entry is ever removed.
std::optional<Key> find_key(std::string_view name) noexcept {
    std::size_t slot = name_hash(name) & (kHashSlots - 1);
    while (kHashTable[slot] != kNoSlot) {
        const CatalogueRow& row = DEFAULTS[kHashTable[slot]];
        if (row.name == name) return row.key;
        slot = (slot + 1) & (kHashSlots - 1);
    }
    return std::nullopt;
}

// Must not be called at the end position, where i_ is past the last slot. A text entry's view
// points into the slot itself, so changing or erasing that key can leave the view stale.
P::Entry P::Iterator::operator*() const noexcept {
    const Key k = static_cast<Key>(i_);
    const bool s = p_->kind_[i_] == kStr;
    return Entry{k, s, s ? 0.0 : p_->nums_[i_], s ? std::string_view(p_->strs_[i_]) : std::string_view()};
}

// Moves to the next present key, starting with the current position, or to kKeyCount when none is
// left. The bound is tested first so that kind_ is never read past its end.
void P::Iterator::skip() noexcept {
    while (i_ < kKeyCount && p_->kind_[i_] == kAbsent) ++i_;
}

// Every key is present in the result, with the type its row names. An object without these calls
// would report its keys as absent rather than at their defaults.
P P::init() {
    P p;
    for (const CatalogueRow& row : DEFAULTS) {
        if (row.kind == Kind::number) p.set_num(row.key, row.num_default);
        else p.set_str(row.key, row.str_default);
    }
    return p;
}

// kind_ decides which of the two value arrays counts for a key. Absent keys and text both read as
// 0.0, so a caller that must tell them from a stored zero needs has or get.
double P::num(Key k) const noexcept {
    const std::size_t i = key_index(k);
    return kind_[i] == kNum ? nums_[i] : 0.0;
}

// The reference is to the slot itself, so it shows later changes to the same key. Copy the text if
// it must stay as it is.
const std::string& P::str_(Key k) const noexcept {
    const std::size_t i = key_index(k);
    return kind_[i] == kStr ? strs_[i] : kEmpty;
}

// The forms that take a name hash it on each call and then use the Key form. An unknown name reads
// like an absent key.
double P::num(std::string_view key) const noexcept {
    const auto k = find_key(key);
    return k ? num(*k) : 0.0;
}

const std::string& P::str_(std::string_view key) const noexcept {
    const auto k = find_key(key);
    return k ? str_(*k) : kEmpty;
}

bool P::has(std::string_view key) const noexcept {
    const auto k = find_key(key);
    return k && has(*k);
}

// Unlike num and str_, this tells an absent key from a zero or an empty text. Text is copied into
// the result, which may allocate.
std::optional<PVal> P::get(Key k) const {
    const std::size_t i = key_index(k);
    if (kind_[i] == kNum) return PVal(nums_[i]);
    if (kind_[i] == kStr) return PVal(strs_[i]);
    return std::nullopt;
}

std::optional<PVal> P::get(std::string_view key) const {
    const auto k = find_key(key);
    if (!k) return std::nullopt;
    return get(*k);
}

// Counted afresh on each call, so no separate total has to be kept in step with kind_.
std::size_t P::size() const noexcept {
    std::size_t n = 0;
    for (auto s : kind_) n += s != kAbsent;
    return n;
}

// Text previously held by the slot stays in strs_ but is ignored while the kind is kNum. Leaving
// it there avoids touching the string at all.
void P::set_num(Key k, double v) noexcept {
    const std::size_t i = key_index(k);
    kind_[i] = kNum;
    nums_[i] = v;
}

// May allocate when the text is longer than the slot's capacity, which is why this setter is not
// noexcept while set_num is.
void P::set_str(Key k, std::string_view v) {
    const std::size_t i = key_index(k);
    kind_[i] = kStr;
    strs_[i].assign(v.data(), v.size());  // reuses the slot's capacity when it suffices
}

// The type held by the value decides the stored kind; the row's kind, range and choices are not
// consulted here.
void P::set(Key k, const PVal& v) {
    if (const double* d = std::get_if<double>(&v)) set_num(k, *d);
    else set_str(k, std::get<std::string>(v));
}

// Exchanges buffers instead of copying characters, so it never allocates. With "sine" in the slot
// and "square" in s, the slot ends up with "square" and the caller with "sine". The slot also
// takes over the capacity of s, whatever was reserved for it before.
void P::swap_str(Key k, std::string& s) noexcept {
    const std::size_t i = key_index(k);
    if (kind_[i] != kStr) strs_[i].clear();  // hand back an empty string, not stale text
    kind_[i] = kStr;
    strs_[i].swap(s);
}

// The old number stays in nums_, but nothing reads it while the kind is kAbsent.
void P::erase(Key k) noexcept {
    const std::size_t i = key_index(k);
    kind_[i] = kAbsent;
    strs_[i].clear();  // keeps capacity
}

// Goes through erase for each key, so the strings' buffers survive for the next fill.
void P::clear() noexcept {
    for (std::size_t i = 0; i < kKeyCount; ++i) erase(static_cast<Key>(i));
}

// False means the name is unknown and nothing was changed; the other setters by name and erase
// follow the same rule.
bool P::set_num(std::string_view key, double v) noexcept {
    const auto k = find_key(key);
    if (k) set_num(*k, v);
    return k.has_value();
}

bool P::set_str(std::string_view key, std::string_view v) {
    const auto k = find_key(key);
    if (k) set_str(*k, v);
    return k.has_value();
}

bool P::set(std::string_view key, const PVal& v) {
    const auto k = find_key(key);
    if (k) set(*k, v);
    return k.has_value();
}

// True means the name is known, not that a value was there: erasing a key that is already absent
// also returns true.
bool P::erase(std::string_view key) noexcept {
    const auto k = find_key(key);
    if (k) erase(*k);
    return k.has_value();
}

// Covers the number keys' slots too, since any slot can be given text. Afterwards set_str stays
// free of allocation for texts up to this length, until swap_str trades a slot's buffer for a
// smaller one.
void P::reserve_strings(std::size_t bytes) {
    for (auto& s : strs_) s.reserve(bytes);
}

// Compares kinds first and then only the value that the kind selects, so leftovers from earlier
// values do not matter. An absent key differs from a stored 0 or empty text, although num and str_
// read them alike.
bool P::operator==(const P& o) const noexcept {
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        if (kind_[i] != o.kind_[i]) return false;
        // A NaN is unequal to itself, so an object that holds one does not even equal its own
        // copy.
        if (kind_[i] == kNum && !(nums_[i] == o.nums_[i])) return false;
        if (kind_[i] == kStr && strs_[i] != o.strs_[i]) return false;
    }
    return true;
}

}  // namespace tessaphon
