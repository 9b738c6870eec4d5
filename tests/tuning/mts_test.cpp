// MIDI Tuning Standard messages: single-note changes (with and without bank) and the bulk dump.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tuning/mts.h"

namespace tessaphon {
namespace {

TEST(MtsHz, SemitoneAndFourteenBitFraction) {
    EXPECT_DOUBLE_EQ(*mts_hz(69, 0, 0), 440.0);
    // Half a semitone above A4: 0x2000 of 0x4000.
    EXPECT_NEAR(*mts_hz(69, 0x40, 0), 440.0 * std::exp2(0.5 / 12.0), 1e-9);
    EXPECT_FALSE(mts_hz(0x7F, 0x7F, 0x7F));  // "no change"
    EXPECT_FALSE(mts_hz(0x80, 0, 0));
}

TEST(MtsParse, RealTimeSingleNoteChange) {
    const std::vector<unsigned char> m{0xF0, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x02,
                                       60,   60,   0x20, 0x00,  // key 60 -> 60 + 1/4 semitone
                                       61,   0x7F, 0x7F, 0x7F,  // key 61: no change
                                       0xF7};
    const auto c = parse_mts(m);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->keys.size(), 1u);
    EXPECT_EQ(c->keys[0].first, 60);
    EXPECT_NEAR(c->keys[0].second, 440.0 * std::exp2((60.25 - 69.0) / 12.0), 1e-9);
    EXPECT_FALSE(c->table);
}

TEST(MtsParse, SingleNoteChangeWithBankAndShortMessage) {
    // Count says 2 but only one entry fits: that one stands.
    const std::vector<unsigned char> m{0xF0, 0x7E, 0x00, 0x08, 0x07, 0x00, 0x00, 0x02, 62, 62, 0, 0, 0xF7};
    const auto c = parse_mts(m);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->keys.size(), 1u);
    EXPECT_EQ(c->keys[0].first, 62);
}

TEST(MtsParse, BulkDumpSetsEveryKey) {
    std::vector<unsigned char> m{0xF0, 0x7E, 0x00, 0x08, 0x01, 0x00};
    for (int i = 0; i < 16; ++i) m.push_back('a');
    for (int k = 0; k < 128; ++k) {  // every key a quarter tone up, key 5 left alone
        if (k == 5) { m.insert(m.end(), {0x7F, 0x7F, 0x7F}); continue; }
        m.insert(m.end(), {static_cast<unsigned char>(k), 0x20, 0x00});
    }
    m.push_back(0x00);
    m.push_back(0xF7);
    const auto c = parse_mts(m);
    ASSERT_TRUE(c && c->table);
    EXPECT_NEAR(c->table->key_hz[69], 440.0 * std::exp2(0.25 / 12.0), 1e-9);
    EXPECT_NEAR(c->table->key_hz[5], equal_tempered_hz(5), 1e-9);
}

TEST(MtsParse, RefusesOtherAndBrokenMessages) {
    using Bytes = std::vector<unsigned char>;
    EXPECT_FALSE(parse_mts(Bytes{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}));              // identity request
    EXPECT_FALSE(parse_mts(Bytes{0xF0, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, 60, 0x90, 0, 0, 0xF7}));  // status byte inside
    EXPECT_FALSE(parse_mts(Bytes{0xF0, 0x7E, 0x00, 0x08, 0x01, 0x00, 0xF7}));        // bulk dump cut short
    EXPECT_FALSE(parse_mts(Bytes{0xF0, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, 60, 60, 0, 0}));  // no F7
}

}  // namespace
}  // namespace tessaphon
