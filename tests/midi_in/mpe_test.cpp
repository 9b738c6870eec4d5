// MPE decoding: zones and their configuration, per-note expression, bend ranges, the master channel.
#include <gtest/gtest.h>

#include <vector>

#include "midi_in/mpe.h"

namespace tessaphon::midi {
namespace {

using Bytes = std::vector<unsigned char>;

MpeOutput feed(MpeDecoder& d, Bytes m) { return d.decode(m); }

// RPN `msb:lsb` set to `value` on a channel (0-based), as controllers send it.
void rpn(MpeDecoder& d, unsigned ch, unsigned lsb, unsigned value) {
    const auto s = static_cast<unsigned char>(0xB0 | ch);
    feed(d, {s, 101, 0});
    feed(d, {s, 100, static_cast<unsigned char>(lsb)});
    feed(d, {s, 6, static_cast<unsigned char>(value)});
}

TEST(MpeDecode, NoteOnCarriesItsChannelsExpressionFirst) {
    MpeDecoder d;
    feed(d, {0xE2, 0x00, 0x50});                // channel 3: bend +16/64 of 48 semitones = +12
    feed(d, {0xD2, 64});                        // pressure
    feed(d, {0xB2, 74, 127});                   // slide all the way up
    const MpeOutput on = feed(d, {0x92, 60, 100});
    ASSERT_EQ(on.count, 4u);
    EXPECT_EQ(on.cmds[0].kind, CmdKind::NoteExpr);
    EXPECT_EQ(on.cmds[0].expr, ExprSource::Bend);
    EXPECT_DOUBLE_EQ(on.cmds[0].value, 12.0);
    EXPECT_DOUBLE_EQ(on.cmds[1].value, 64.0 / 127.0);
    EXPECT_DOUBLE_EQ(on.cmds[2].value, 1.0);
    EXPECT_EQ(on.cmds[3].kind, CmdKind::KeyDown);
    EXPECT_EQ(on.cmds[3].note, 60);
}

TEST(MpeDecode, MemberMessagesReachOnlyThatChannelsNote) {
    MpeDecoder d;
    feed(d, {0x91, 60, 100});
    feed(d, {0x92, 64, 100});
    const MpeOutput bend = feed(d, {0xE2, 0x7F, 0x7F});  // channel 3, full up
    ASSERT_EQ(bend.count, 1u);
    EXPECT_EQ(bend.cmds[0].note, 64);
    EXPECT_NEAR(bend.cmds[0].value, 48.0 * 8191.0 / 8192.0, 1e-9);
    const MpeOutput press = feed(d, {0xD1, 127});
    ASSERT_EQ(press.count, 1u);
    EXPECT_EQ(press.cmds[0].note, 60);
    EXPECT_EQ(press.cmds[0].expr, ExprSource::Pressure);
    // After its note-off a channel's expression goes nowhere.
    feed(d, {0x81, 60, 0});
    EXPECT_EQ(feed(d, {0xD1, 10}).count, 0u);
}

TEST(MpeDecode, MasterChannelActsOnEveryNote) {
    MpeDecoder d;
    const MpeOutput p = feed(d, {0xD0, 127});
    ASSERT_EQ(p.count, 1u);
    EXPECT_EQ(p.cmds[0].note, kAllNotes);
    const MpeOutput b = feed(d, {0xE0, 0x00, 0x60});  // +0.5 of the master's 2 semitones
    ASSERT_EQ(b.count, 1u);
    EXPECT_EQ(b.cmds[0].kind, CmdKind::PitchBend);
    EXPECT_FLOAT_EQ(b.cmds[0].amount, 1.0f);
    const MpeOutput sus = feed(d, {0xB0, 64, 127});
    EXPECT_TRUE(sus.has_controller);
    EXPECT_EQ(sus.controller, 64);
}

TEST(MpeDecode, BendRangeRpnOnMemberAndMasterChannels) {
    MpeDecoder d;
    rpn(d, 1, 0, 24);  // a member channel: the whole zone's member range
    EXPECT_DOUBLE_EQ(d.member_bend_range(false), 24.0);
    rpn(d, 0, 0, 12);
    EXPECT_DOUBLE_EQ(d.master_bend_range(false), 12.0);
    feed(d, {0x95, 60, 100});
    EXPECT_DOUBLE_EQ(feed(d, {0xE5, 0x00, 0x00}).cmds[0].value, -24.0);
}

TEST(MpeDecode, ConfigurationMessageSetsZonesAndResetsRanges) {
    MpeDecoder d;
    rpn(d, 0, 0, 24);
    rpn(d, 1, 0, 24);
    MpeOutput out;
    feed(d, {0xB0, 101, 0});
    feed(d, {0xB0, 100, 6});
    out = feed(d, {0xB0, 6, 7});  // lower zone: channels 2..8
    EXPECT_TRUE(out.configured);
    EXPECT_EQ(d.lower_members(), 7);
    EXPECT_DOUBLE_EQ(d.member_bend_range(false), 48.0);
    EXPECT_DOUBLE_EQ(d.master_bend_range(false), 2.0);
    // Channel 10 is outside the zone now: a plain channel, no per-note expression.
    const MpeOutput on = feed(d, {0x99, 60, 100});
    ASSERT_EQ(on.count, 1u);
    EXPECT_EQ(on.cmds[0].kind, CmdKind::KeyDown);
    // An upper zone of 10 squeezes the lower one to 4 members.
    rpn(d, 15, 6, 10);
    EXPECT_EQ(d.upper_members(), 10);
    EXPECT_EQ(d.lower_members(), 4);
    feed(d, {0x9E, 62, 100});  // channel 15 is an upper member
    EXPECT_EQ(feed(d, {0xDE, 50}).cmds[0].note, 62);
}

TEST(MpeDecode, BrokenMessagesDoNothing) {
    MpeDecoder d;
    EXPECT_EQ(feed(d, {0x91}).count, 0u);
    EXPECT_EQ(feed(d, {0x91, 60}).count, 0u);
    EXPECT_EQ(feed(d, {0x91, 0x80, 100}).count, 0u);
    EXPECT_EQ(feed(d, {0xF8}).count, 0u);
    EXPECT_EQ(feed(d, {0xD1}).count, 0u);
}

}  // namespace
}  // namespace tessaphon::midi
