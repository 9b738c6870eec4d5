// The parameter catalogue (86 keys with kinds, defaults and accepted values) and the patch type P.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace tessaphon {

// One enumerator per catalogue key, spelled like the key, in catalogue order.
enum class Key : std::uint8_t {
    mode, carrierWave, glide, pitchAmt, pitchDec, vMode, uni, det, width, sub,
    algo, fb, algoGraph,
    ratio1, ratio2, ratio3, ratio4, ratio5, ratio6,
    lvl1, lvl2, lvl3, lvl4, lvl5, lvl6,
    fmWave, fmOffset, fmEnvAmt, fmEnvAtk, fmEnvDec,
    amWave, amTrack, amRateHz, amRatio, amDepth,
    atk, dec, sus, rel,
    lfoWave, lfoRate, lfoAmt, lfoDest, lfo2Wave, lfo2Rate, lfo2Amt, lfo2Dest, drift,
    fltType, cutoff, res, keyTrk, fltEnvAmt, fltEnvAtk, fltEnvDec, fltEnvSus,
    drive, charType, tilt,
    choRate, choDepth, choMix, dlyTime, dlyFb, dlyMix, verbSize, verbMix, verbDamp,
    pumpAmt, pumpDiv, dlySync, lfo1Sync, lfo2Sync, bounceBars, volume, micLevel,
    arpMode, arpOct, arpBpm, arpDiv, arpGate, arpSwing,
    seqLen, seqDiv, seqGate, seqPat,
};

inline constexpr std::size_t kKeyCount = 86;
static_assert(static_cast<std::size_t>(Key::seqPat) + 1 == kKeyCount);

constexpr std::size_t key_index(Key k) noexcept { return static_cast<std::size_t>(k); }

// The key's own spelling; a view of a static string.
std::string_view key_name(Key k) noexcept;
// Exact, case-sensitive lookup; never allocates.
std::optional<Key> find_key(std::string_view name) noexcept;

enum class Kind : std::uint8_t { number, string };

// How outside values are checked: a closed range (clamped), a list of numeric or string
// choices (anything else dropped), or free text validated elsewhere (graph and step pattern).
enum class Accept : std::uint8_t { range, num_choice, str_choice, text };

struct CatalogueRow {
    Key key;
    std::string_view name;
    Kind kind;
    double num_default;            // number kinds
    std::string_view str_default;  // string kinds
    Accept accept;
    double lo, hi;                 // Accept::range
    std::span<const double> num_choices;
    std::span<const std::string_view> str_choices;
    std::string_view unit;
};

// The catalogue in catalogue order; DEFAULTS[key_index(k)].key == k.
extern const std::array<CatalogueRow, kKeyCount> DEFAULTS;

inline const CatalogueRow& catalogue_row(Key k) noexcept { return DEFAULTS[key_index(k)]; }

// Keys whose value survives loading a preset or a patch, in this order.
inline constexpr std::array<Key, 14> KEEP_KEYS = {
    Key::arpMode, Key::arpOct, Key::arpBpm, Key::arpDiv, Key::arpGate, Key::arpSwing, Key::seqPat,
    Key::seqLen, Key::seqDiv, Key::seqGate, Key::dlySync, Key::lfo1Sync, Key::lfo2Sync, Key::bounceBars,
};

// A parameter value: a number or an owned UTF-8 string.
using PVal = std::variant<double, std::string>;

inline bool is_num(const PVal& v) noexcept { return v.index() == 0; }
inline bool is_str(const PVal& v) noexcept { return v.index() == 1; }

// The patch: one slot per catalogue key with a presence flag, so the key itself is the
// (perfect) hash. Number stores never allocate; a string slot keeps its capacity across
// stores, erasure and number stores, so after reserve_strings() the audio thread can
// store strings up to that length without allocating. Copy assignment reuses capacity too.
class P {
public:
    // A present slot seen during iteration; str is a view into the patch.
    struct Entry {
        Key key;
        bool is_string;
        double num;
        std::string_view str;
        PVal value() const { return is_string ? PVal(std::string(str)) : PVal(num); }
    };

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Entry;
        Iterator() = default;
        Iterator(const P* p, std::size_t i) noexcept : p_(p), i_(i) { skip(); }
        Entry operator*() const noexcept;
        Iterator& operator++() noexcept { ++i_; skip(); return *this; }
        Iterator operator++(int) noexcept { Iterator t = *this; ++*this; return t; }
        bool operator==(const Iterator& o) const noexcept { return i_ == o.i_; }
    private:
        void skip() noexcept;
        const P* p_ = nullptr;
        std::size_t i_ = kKeyCount;
    };

    P() = default;                 // empty patch
    static P init();               // the 86 default pairs

    // Readers used by the engine and analysis code.
    double num(Key k) const noexcept;                  // absent or string -> 0
    const std::string& str_(Key k) const noexcept;     // absent or number -> ""
    double num(std::string_view key) const noexcept;
    const std::string& str_(std::string_view key) const noexcept;

    bool has(Key k) const noexcept { return kind_[key_index(k)] != kAbsent; }
    bool has(std::string_view key) const noexcept;
    bool holds_num(Key k) const noexcept { return kind_[key_index(k)] == kNum; }
    bool holds_str(Key k) const noexcept { return kind_[key_index(k)] == kStr; }
    std::optional<PVal> get(Key k) const;
    std::optional<PVal> get(std::string_view key) const;
    std::size_t size() const noexcept;
    bool empty() const noexcept { return size() == 0; }

    void set_num(Key k, double v) noexcept;
    // Allocates only when v is longer than the slot's capacity.
    void set_str(Key k, std::string_view v);
    void set(Key k, const PVal& v);
    // Adopts s as the slot's string and hands the slot's old buffer back in s; never
    // allocates (the audio thread takes over strings allocated by the sender this way).
    void swap_str(Key k, std::string& s) noexcept;
    void erase(Key k) noexcept;
    void clear() noexcept;
    // Unknown keys are ignored; the result says whether the key was in the catalogue.
    bool set_num(std::string_view key, double v) noexcept;
    bool set_str(std::string_view key, std::string_view v);
    bool set(std::string_view key, const PVal& v);
    bool erase(std::string_view key) noexcept;

    // Gives every string slot at least this capacity (not for the audio thread).
    void reserve_strings(std::size_t bytes);
    std::size_t string_capacity(Key k) const noexcept { return strs_[key_index(k)].capacity(); }

    // Catalogue order over present slots.
    Iterator begin() const noexcept { return Iterator(this, 0); }
    Iterator end() const noexcept { return Iterator(this, kKeyCount); }

    // Same keys with equal values (capacity is not compared).
    bool operator==(const P& o) const noexcept;

private:
    static constexpr std::uint8_t kAbsent = 0, kNum = 1, kStr = 2;
    std::array<std::uint8_t, kKeyCount> kind_{};
    std::array<double, kKeyCount> nums_{};
    std::array<std::string, kKeyCount> strs_{};
};

}  // namespace tessaphon
