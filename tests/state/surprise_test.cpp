/*
 * Draws random parameter lists from seeded generators and checks them as plain data: repeatable
 * for a seed, free of repeated keys and left unchanged by sanitize_patch. Lists pass through
 * as_map so that values can be looked up by key and tested against their ranges and conditions.
 * The last tests load one list into a patch and compare two fresh generators.
 */
#include "state/surprise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "state/graph_sync.h"
#include "state/presets.h"

namespace tessaphon {
namespace {

using Entries = std::map<std::string, PVal>;

// A map would silently hide a repeated key, so each key is checked before it is stored. The check
// does not stop the loop, and after a repeat the later value stands.
Entries as_map(const RawParams& list) {
    Entries m;
    for (const auto& [k, v] : list) {
        EXPECT_FALSE(m.contains(k)) << "key listed twice: " << k;
        m[k] = v;
    }
    return m;
}

TEST(Surprise, SameSeedSameListDifferentSeedsDiffer) {
    WyRand a{42}, b{42}, c{43};
    const RawParams first = surprise_diff(a);
    EXPECT_EQ(first, surprise_diff(b));
    EXPECT_NE(first, surprise_diff(c));
    EXPECT_EQ(first.front().first, "mode");
    EXPECT_EQ(first.back().first, "drift");
}

// Over many seeds: every value is one the catalogue accepts unchanged, the fixed entries
// are fixed, and the conditional keys appear exactly when their condition holds.
TEST(Surprise, InvariantsOverManySeeds) {
    std::set<std::string> modes, char_types;
    int with_lfo2 = 0, with_pitch_dec = 0;
    for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
        // Multiplying by an odd constant wraps modulo 2^64 without collisions, so the 3000 seeds
        // stay distinct.
        WyRand rng{seed * 0x9e3779b97f4a7c15ull};
        const RawParams list = surprise_diff(rng);
        const Entries m = as_map(list);
        // Compared first because the loop below visits only entries that survived, so a dropped
        // one would go unnoticed there.
        ASSERT_EQ(sanitize_patch(list).size(), list.size()) << "seed " << seed << ": the sanitiser dropped an entry";
        for (const auto& [key, value] : sanitize_patch(list))
            ASSERT_EQ(value, m.at(std::string(key_name(key)))) << "seed " << seed << " clamped " << key_name(key);

        EXPECT_EQ(std::get<double>(m.at("pumpAmt")), 0.0);
        EXPECT_EQ(std::get<std::string>(m.at("vMode")), "poly");
        EXPECT_FALSE(m.contains("algoGraph"));
        EXPECT_FALSE(m.contains("lvl1"));

        const double drive = std::get<double>(m.at("drive"));
        EXPECT_EQ(m.contains("charType"), drive != 0) << seed;
        // The key is absent when drive is 0, and at() would then throw.
        if (drive != 0) char_types.insert(std::get<std::string>(m.at("charType")));
        EXPECT_TRUE(drive == 0 || (drive >= 5 && drive < 40));

        const double lfo2 = std::get<double>(m.at("lfo2Amt"));
        EXPECT_EQ(m.contains("lfo2Dest"), lfo2 != 0);
        EXPECT_EQ(m.contains("lfo2Wave"), lfo2 != 0);
        with_lfo2 += lfo2 != 0;

        const double pitch = std::get<double>(m.at("pitchAmt"));
        EXPECT_EQ(m.contains("pitchDec"), pitch == 1200 || pitch == 2400);
        with_pitch_dec += m.contains("pitchDec");
        EXPECT_EQ(m.contains("fltEnvDec"), std::get<double>(m.at("fltEnvAmt")) != 0);

        const double uni = std::get<double>(m.at("uni"));
        const double det = std::get<double>(m.at("det"));
        // With uni at 1, det must be exactly 14; with any other uni it lies from 8 up to but not
        // including 30.
        EXPECT_TRUE(uni == 1 ? det == 14 : det >= 8 && det < 30) << uni << " " << det;

        const double lvl2 = std::get<double>(m.at("lvl2"));
        EXPECT_TRUE(lvl2 >= 20 && lvl2 <= 70 && lvl2 == std::floor(lvl2)) << lvl2;
        const double fb = std::get<double>(m.at("fb"));
        EXPECT_TRUE(fb == 0 || (fb >= 10 && fb <= 80 && fb == std::floor(fb))) << fb;
        const double tilt = std::get<double>(m.at("tilt"));
        EXPECT_TRUE(tilt >= -3 && tilt < 2) << tilt;
        modes.insert(std::get<std::string>(m.at("mode")));
    }
    EXPECT_EQ(modes, (std::set<std::string>{"fm", "am", "both"}));
    EXPECT_EQ(char_types, (std::set<std::string>{"tube", "fold", "crush"}));
    // 1 in 3 and 2 in 5: loose bounds that only a wrong rule would miss.
    EXPECT_NEAR(with_lfo2 / 3000.0, 1.0 / 3.0, 0.05);
    // The seeds are fixed, so the share is the same on each run; 0.05 either way allows about 1050
    // to 1350 of 3000.
    EXPECT_NEAR(with_pitch_dec / 3000.0, 0.4, 0.05);
}

TEST(Surprise, LoadsWithRoutingFromTheDrawnAlgorithm) {
    WyRand rng{7};
    const RawParams list = surprise_diff(rng);
    P p = P::init();
    // Set before the list is applied, so the check below shows that loading leaves the tempo
    // alone.
    p.set_num(Key::arpBpm, 150);
    apply_preset(p, sanitize_patch(list));
    EXPECT_EQ(p.num(Key::arpBpm), 150);
    EXPECT_EQ(p.str_(Key::algoGraph), classic_graph_text(p));
}

TEST(Surprise, SeededGeneratorsDiffer) {
    WyRand a = surprise_rng(), b = surprise_rng();
    EXPECT_NE(a.state, b.state);
}

}  // namespace
}  // namespace tessaphon
