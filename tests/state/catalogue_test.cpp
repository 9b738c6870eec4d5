/*
 * Checks the table of patch keys and the patch container built on it. The catalogue tests hold the
 * table to its own rules: rows in key order, unique names, and defaults that their row accepts.
 * The patch tests then cover reading by key or by name, iteration, equality and the reuse of
 * string buffers. Number and string values stay separate throughout, and a read of the wrong kind
 * gives 0 or empty text.
 */
#include "state/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "state/json_reader.h"

namespace tessaphon {
namespace {

TEST(Catalogue, RowsFollowKeyOrderAndNamesRoundTrip) {
    // The loop below indexes DEFAULTS by key number, so the row count is pinned first. Adding or
    // removing a key means changing this number.
    ASSERT_EQ(DEFAULTS.size(), 86u);
    // A name used twice would collapse in the set and leave it smaller than kKeyCount.
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        const Key k = static_cast<Key>(i);
        EXPECT_EQ(DEFAULTS[i].key, k);
        EXPECT_EQ(key_name(k), DEFAULTS[i].name);
        // Stops before the next line dereferences an empty optional.
        ASSERT_TRUE(find_key(key_name(k)).has_value()) << key_name(k);
        EXPECT_EQ(*find_key(key_name(k)), k);
        names.insert(DEFAULTS[i].name);
    }
    EXPECT_EQ(names.size(), kKeyCount);
    EXPECT_EQ(key_name(Key::mode), "mode");
    EXPECT_EQ(key_name(Key::algoGraph), "algoGraph");
    EXPECT_EQ(key_index(Key::algoGraph), 12u);
    EXPECT_EQ(key_name(Key::seqPat), "seqPat");
}

// Lookup is exact: case, surrounding spaces, a missing last letter and an extra one each make a
// different name.
TEST(Catalogue, FindKeyRejectsNearMisses) {
    for (std::string_view s : {"", "Mode", "mode ", " mode", "seqPatx", "seqPa", "lvl7", "ratio0", "algograph"})
        EXPECT_FALSE(find_key(s).has_value()) << '"' << s << '"';
}

// A case holds one expected value. When str is set the test ignores num, which is why the string
// rows simply pass 0.
struct DefaultCase {
    const char* name;
    Key key;
    double num;
    const char* str;  // nullptr for number keys
};

class CatalogueDefault : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(CatalogueDefault, InitialPatchHoldsDefault) {
    const DefaultCase& c = GetParam();
    const P p = P::init();
    ASSERT_TRUE(p.has(c.key));
    if (c.str) {
        EXPECT_TRUE(p.holds_str(c.key));
        EXPECT_EQ(p.str_(c.key), c.str);
        // Reading a string key as a number gives 0 and reports no error, so callers that care must
        // ask holds_num or holds_str first.
        EXPECT_EQ(p.num(c.key), 0.0);
    } else {
        EXPECT_TRUE(p.holds_num(c.key));
        EXPECT_EQ(p.num(c.key), c.num);
        EXPECT_EQ(p.str_(c.key), "");
    }
}

// The numbers and texts here are written out by hand rather than read from DEFAULTS, so an
// accidental edit of the table shows up as a difference.
INSTANTIATE_TEST_SUITE_P(
    Spot, CatalogueDefault,
    ::testing::Values(DefaultCase{"mode", Key::mode, 0, "fm"}, DefaultCase{"glide", Key::glide, 0, nullptr},
                      DefaultCase{"pitchDec", Key::pitchDec, 0.15, nullptr},
                      DefaultCase{"det", Key::det, 14, nullptr}, DefaultCase{"algo", Key::algo, 1, nullptr},
                      DefaultCase{"ratio2", Key::ratio2, 2, nullptr}, DefaultCase{"lvl2", Key::lvl2, 39, nullptr},
                      DefaultCase{"fmEnvAtk", Key::fmEnvAtk, 0.002, nullptr},
                      DefaultCase{"amTrack", Key::amTrack, 0, "hz"}, DefaultCase{"amRateHz", Key::amRateHz, 5.5, nullptr},
                      DefaultCase{"rel", Key::rel, 0.32, nullptr}, DefaultCase{"lfo2Dest", Key::lfo2Dest, 0, "filter"},
                      DefaultCase{"cutoff", Key::cutoff, 12000, nullptr}, DefaultCase{"res", Key::res, 0.8, nullptr},
                      DefaultCase{"fltType", Key::fltType, 0, "lowpass"},
                      DefaultCase{"verbSize", Key::verbSize, 2.2, nullptr},
                      DefaultCase{"pumpDiv", Key::pumpDiv, 0, "1/4"}, DefaultCase{"dlySync", Key::dlySync, 0, "off"},
                      DefaultCase{"volume", Key::volume, 75, nullptr}, DefaultCase{"micLevel", Key::micLevel, 80, nullptr},
                      DefaultCase{"arpDiv", Key::arpDiv, 0, "1/16"}, DefaultCase{"arpSwing", Key::arpSwing, 50, nullptr},
                      DefaultCase{"seqLen", Key::seqLen, 16, nullptr}, DefaultCase{"seqGate", Key::seqGate, 60, nullptr},
                      DefaultCase{"algoGraph", Key::algoGraph, 0,
                                  R"({"a":"c1","e":[[2,1],[3,2],[4,3]],"c":[1],"l":[{"o":[4],"d":0}]})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Typos in the table show up as defaults outside their own accepted values.
TEST(Catalogue, EveryDefaultIsAcceptedByItsOwnRow) {
    for (const CatalogueRow& row : DEFAULTS) {
        SCOPED_TRACE(std::string(row.name));
        // Each way of accepting a value has its own check: a range needs lo below hi with the
        // default inside, ends included, while a choice list must contain the default exactly.
        switch (row.accept) {
            case Accept::range:
                EXPECT_EQ(row.kind, Kind::number);
                EXPECT_LT(row.lo, row.hi);
                EXPECT_GE(row.num_default, row.lo);
                EXPECT_LE(row.num_default, row.hi);
                break;
            case Accept::num_choice:
                EXPECT_EQ(row.kind, Kind::number);
                EXPECT_NE(std::find(row.num_choices.begin(), row.num_choices.end(), row.num_default),
                          row.num_choices.end());
                break;
            case Accept::str_choice:
                EXPECT_EQ(row.kind, Kind::string);
                EXPECT_NE(std::find(row.str_choices.begin(), row.str_choices.end(), row.str_default),
                          row.str_choices.end());
                break;
            case Accept::text:
                // Free text has no list or range to check against, so only these two keys may use
                // it. A new text key has to be added here.
                EXPECT_TRUE(row.key == Key::algoGraph || row.key == Key::seqPat);
                break;
        }
    }
    EXPECT_EQ(catalogue_row(Key::lfo2Wave).str_choices.size(), 5u);
    EXPECT_EQ(catalogue_row(Key::lfo2Wave).str_choices.back(), "sh");
    EXPECT_EQ(catalogue_row(Key::pitchAmt).lo, -2400);
    EXPECT_EQ(catalogue_row(Key::pitchAmt).hi, 4800);
    // Pins a position as well as a text, so reordering the choices fails even if none is lost.
    EXPECT_EQ(catalogue_row(Key::dlySync).str_choices[3], "1/8.");
}

TEST(Catalogue, DefaultGraphAndStepPatternTexts) {
    const P p = P::init();
    // The length is that of the compact default graph text, without spaces.
    // SwapStrAdoptsTheSendersBuffer relies on the same 64.
    EXPECT_EQ(p.str_(Key::algoGraph).size(), 64u);
    const auto pat = state::parse_json(p.str_(Key::seqPat));
    ASSERT_TRUE(pat.has_value());
    const Json::Array* steps = pat->as_array();
    ASSERT_NE(steps, nullptr);
    ASSERT_EQ(steps->size(), 16u);
    for (const Json& step : *steps) {
        const Json::Object* o = step.as_object();
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(o->size(), 5u);
        // Members are compared by position, so a step must keep this order as well as these
        // values. The default step is n 0, g 1, a 0, s 0, r 1.
        const char* keys[] = {"n", "g", "a", "s", "r"};
        const double vals[] = {0, 1, 0, 0, 1};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ((*o)[i].key, keys[i]);
            ASSERT_NE((*o)[i].value.as_number(), nullptr);
            EXPECT_EQ(*(*o)[i].value.as_number(), vals[i]);
        }
    }
    EXPECT_EQ(p.str_(Key::seqPat).find(' '), std::string::npos);
}

TEST(Catalogue, KeepKeys) {
    const Key expected[] = {Key::arpMode, Key::arpOct,   Key::arpBpm,   Key::arpDiv,  Key::arpGate,
                            Key::arpSwing, Key::seqPat,  Key::seqLen,   Key::seqDiv,  Key::seqGate,
                            Key::dlySync,  Key::lfo1Sync, Key::lfo2Sync, Key::bounceBars};
    // std::equal takes its length from KEEP_KEYS alone, so a longer list would read past the end
    // of expected without this check.
    ASSERT_EQ(KEEP_KEYS.size(), std::size(expected));
    EXPECT_TRUE(std::equal(KEEP_KEYS.begin(), KEEP_KEYS.end(), expected));
}

TEST(Patch, AccessorsNeverConvertBetweenKinds) {
    P p = P::init();
    EXPECT_EQ(p.size(), kKeyCount);
    EXPECT_EQ(p.num(Key::mode), 0.0);
    EXPECT_EQ(p.str_(Key::lvl1), "");
    EXPECT_EQ(p.num("mode"), 0.0);
    EXPECT_EQ(p.num("lvl1"), 100.0);
    EXPECT_EQ(p.str_("mode"), "fm");

    p.set_str(Key::lvl1, "42");  // a string is stored as given and never read as a number
    EXPECT_EQ(p.num(Key::lvl1), 0.0);
    EXPECT_EQ(p.str_(Key::lvl1), "42");

    // An erased key reads as 0 and as empty text, just like a key of the other kind. Only has and
    // get tell that it is absent, and size drops by one.
    p.erase(Key::cutoff);
    EXPECT_FALSE(p.has(Key::cutoff));
    EXPECT_EQ(p.num(Key::cutoff), 0.0);
    EXPECT_EQ(p.str_(Key::cutoff), "");
    EXPECT_FALSE(p.get(Key::cutoff).has_value());
    EXPECT_EQ(p.size(), kKeyCount - 1);

    // Keys outside the catalogue are ignored.
    EXPECT_FALSE(p.set_num("bogus", 1));
    EXPECT_FALSE(p.set_str("Mode", "am"));
    EXPECT_EQ(p.num("bogus"), 0.0);
    EXPECT_EQ(p.str_("bogus"), "");
    EXPECT_FALSE(p.has("bogus"));
    EXPECT_EQ(p.str_(Key::mode), "fm");
    // Setting by name takes either kind of value and returns whether the name is in the catalogue.
    // A refused name leaves the patch as it was, as the "Mode" attempt above shows.
    EXPECT_TRUE(p.set("mode", PVal(std::string("am"))));
    EXPECT_EQ(p.str_(Key::mode), "am");
    EXPECT_TRUE(p.set("cutoff", PVal(900.0)));
    EXPECT_EQ(p.num(Key::cutoff), 900.0);
    EXPECT_EQ(std::get<double>(*p.get("cutoff")), 900.0);
}

TEST(Patch, IteratesPresentSlotsInCatalogueOrder) {
    P p;
    EXPECT_TRUE(p.empty());
    EXPECT_EQ(p.begin(), p.end());
    // Keys are set out of order and glide is removed again, so the expected list shows that
    // neither the order of the calls nor an erased slot reaches the iteration.
    p.set_num(Key::seqGate, 10);
    p.set_str(Key::mode, "am");
    p.set_num(Key::cutoff, 500);
    p.set_num(Key::glide, 0.1);
    p.erase(Key::glide);
    std::vector<std::string> seen;
    for (const P::Entry& e : p)
        seen.push_back(std::string(key_name(e.key)) + "=" + (e.is_string ? std::string(e.str) : std::to_string(int(e.num))));
    EXPECT_EQ(seen, (std::vector<std::string>{"mode=am", "cutoff=500", "seqGate=10"}));
}

TEST(Patch, EqualityComparesValuesNotCapacity) {
    P a = P::init();
    P b = P::init();
    // Only the reserved capacity changes here, and the two patches must still be equal.
    b.reserve_strings(1024);
    EXPECT_TRUE(a == b);
    b.set_num(Key::cutoff, 1.0);
    EXPECT_FALSE(a == b);
    b.set_num(Key::cutoff, 12000);
    b.set_num(Key::mode, 0.0);  // same reading through num(), different kind
    EXPECT_FALSE(a == b);
}

// The engine stores strings into its patch on the audio thread: within the reserved
// capacity no store, erase, kind change or copy may reallocate a slot.
TEST(Patch, StringStoresWithinReservedCapacityKeepTheirBuffer) {
    P p = P::init();
    p.reserve_strings(700);
    // The source reserves nothing itself. Its texts of 600 and 560 characters fit in the 700
    // reserved in p, so copying them needs no new buffer there.
    P source = P::init();
    source.set_str(Key::algoGraph, std::string(600, 'g'));
    source.set_str(Key::seqPat, std::string(560, 's'));
    source.set_num(Key::mode, 3);

    // Buffer addresses are noted before any store. A later address that differs means a slot was
    // reallocated, even if its text is right.
    std::array<const char*, kKeyCount> before{};
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        before[i] = p.str_(static_cast<Key>(i)).data();
        EXPECT_GE(p.string_capacity(static_cast<Key>(i)), 700u);
    }
    p.set_str(Key::algoGraph, std::string(700, 'x'));
    // Passing through a number must not drop the text buffer, or the next string store would have
    // to allocate.
    p.set_num(Key::algoGraph, 1.0);
    p.set_str(Key::algoGraph, "short");
    EXPECT_EQ(p.str_(Key::algoGraph).data(), before[key_index(Key::algoGraph)]);
    p.erase(Key::seqPat);
    p.set_str(Key::seqPat, std::string(650, 'y'));
    EXPECT_EQ(p.str_(Key::seqPat).data(), before[key_index(Key::seqPat)]);

    p = source;  // whole-patch load
    EXPECT_EQ(p, source);
    // The load turned mode into a number. Making it a string again lets the loop below compare its
    // buffer address with the one noted at the start.
    p.set_str(Key::mode, "fm");
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        const Key k = static_cast<Key>(i);
        EXPECT_GE(p.string_capacity(k), 700u) << key_name(k);
        if (p.holds_str(k)) {
            EXPECT_EQ(p.str_(k).data(), before[i]) << key_name(k);
        }
    }
}

TEST(Patch, SwapStrAdoptsTheSendersBuffer) {
    P p = P::init();
    // Long enough to live on the heap in common string implementations; a short text sits inside
    // the string object, and its address would not move with a swap.
    std::string incoming(300, 'g');
    const char* buffer = incoming.data();
    // The slot and the caller exchange buffers, so nothing is copied and the old text leaves with
    // the caller, who decides where it is freed.
    p.swap_str(Key::algoGraph, incoming);
    EXPECT_EQ(p.str_(Key::algoGraph).data(), buffer);
    EXPECT_EQ(incoming.size(), 64u);  // the old default graph text goes back

    std::string second = "am";
    // A slot holding a number has no text to return, so the caller gets an empty string back.
    p.set_num(Key::mode, 1);
    p.swap_str(Key::mode, second);
    EXPECT_EQ(p.str_(Key::mode), "am");
    EXPECT_TRUE(second.empty());
}

}  // namespace
}  // namespace tessaphon
