/*
 * Checks how raw MIDI bytes become actions, which of those actions become engine commands, and how
 * the MIDI status text is worded. A parameterized suite feeds each row's bytes to decode() and
 * compares the fields that matter for the expected kind; a further test passes decode()'s result
 * on to to_cmd(). The status tests compare whole strings, so a change of wording has to be made
 * here as well. The tests share no state and can run in any order.
 */
#include "midi_in/decode.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaphon::midi {
namespace {

// One row of input bytes and the action expected from them. Rows are filled by position and the
// fields after kind default to zero, so an ignored message can stop at kind, while a controller
// row must first give 0 for note and amount.
struct DecodeCase {
    const char* name;
    std::vector<unsigned char> bytes;
    ActionKind kind;
    std::uint8_t note = 0;
    // Velocity and mod wheel are divided by 127, giving 0 to 1; pitch bend runs from -2 to just
    // under 2.
    float amount = 0.0f;
    std::uint8_t controller = 0;
    std::uint8_t value = 0;
};

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, MessageBecomesTheRightAction) {
    const DecodeCase& c = GetParam();
    const Action a = decode(c.bytes);
    // A wrong kind ends the test here, because the switch goes by the expected kind and would
    // compare fields that mean nothing for another one.
    ASSERT_EQ(a.kind, c.kind);
    switch (c.kind) {
    case ActionKind::KeyDown:
        EXPECT_EQ(a.note, c.note);
        EXPECT_FLOAT_EQ(a.amount, c.amount);
        break;
    // The release velocity is not compared, though the NoteOff row sends 64.
    case ActionKind::KeyUp: EXPECT_EQ(a.note, c.note); break;
    case ActionKind::ModWheel:
    case ActionKind::PitchBend: EXPECT_FLOAT_EQ(a.amount, c.amount); break;
    case ActionKind::Controller:
        EXPECT_EQ(a.controller, c.controller);
        EXPECT_EQ(a.value, c.value);
        break;
    case ActionKind::None: break;
    }
}

// Bend rows join two 7-bit bytes, low byte first, and measure from the centre at 8192. 0x7F, 0x7F
// is 127 * 128 + 127 = 16383, so 2 * (16383 - 8192) / 8192 falls just short of 2, while 0, 0 gives
// exactly -2.
INSTANTIATE_TEST_SUITE_P(
    Messages, Decode,
    ::testing::Values(
        DecodeCase{"NoteOn", {0x90, 60, 127}, ActionKind::KeyDown, 60, 1.0f},
        DecodeCase{"NoteOnOtherChannelSoft", {0x9F, 64, 1}, ActionKind::KeyDown, 64, 1.0f / 127.0f},
        DecodeCase{"NoteOnVelocityZeroReleases", {0x93, 61, 0}, ActionKind::KeyUp, 61},
        DecodeCase{"NoteOff", {0x80, 62, 64}, ActionKind::KeyUp, 62},
        DecodeCase{"NoteOffLastChannel", {0x8F, 5, 0}, ActionKind::KeyUp, 5},
        DecodeCase{"PolyPressureIgnored", {0xA0, 60, 100}, ActionKind::None},
        DecodeCase{"ModWheelFull", {0xB0, 1, 127}, ActionKind::ModWheel, 0, 1.0f},
        DecodeCase{"ModWheelHalfOnChannel9", {0xB8, 1, 64}, ActionKind::ModWheel, 0, 64.0f / 127.0f},
        DecodeCase{"SustainGoesToWindow", {0xB0, 64, 127}, ActionKind::Controller, 0, 0, 64, 127},
        DecodeCase{"OtherControllerGoesToWindow", {0xB2, 74, 33}, ActionKind::Controller, 0, 0, 74, 33},
        DecodeCase{"BankSelectZeroGoesToWindow", {0xB0, 0, 0}, ActionKind::Controller, 0, 0, 0, 0},
        DecodeCase{"BendCentre", {0xE0, 0x00, 0x40}, ActionKind::PitchBend, 0, 0.0f},
        DecodeCase{"BendLowest", {0xE0, 0x00, 0x00}, ActionKind::PitchBend, 0, -2.0f},
        DecodeCase{"BendHighest", {0xE5, 0x7F, 0x7F}, ActionKind::PitchBend, 0, 2.0f * 8191.0f / 8192.0f},
        DecodeCase{"BendFineByteCounts", {0xE0, 0x01, 0x40}, ActionKind::PitchBend, 0, 2.0f / 8192.0f},
        DecodeCase{"ProgramChangeIgnored", {0xC0, 5, 0}, ActionKind::None},
        DecodeCase{"ChannelPressureIgnored", {0xD0, 90, 0}, ActionKind::None},
        DecodeCase{"SystemMessageIgnored", {0xF2, 1, 2}, ActionKind::None},
        DecodeCase{"TwoByteNoteIgnored", {0x90, 60}, ActionKind::None},
        DecodeCase{"EmptyIgnored", {}, ActionKind::None},
        // Data bytes with the top bit set are not MIDI; a faulty device once made controller 192.
        DecodeCase{"ControllerNumberNotData", {0xB0, 0xC0, 0x7F}, ActionKind::None},
        DecodeCase{"NoteNumberNotData", {0x90, 0xBC, 100}, ActionKind::None},
        DecodeCase{"VelocityNotData", {0x90, 60, 0xFF}, ActionKind::None},
        DecodeCase{"NoteOffNumberNotData", {0x80, 0x90, 0}, ActionKind::None},
        DecodeCase{"BendByteNotData", {0xE0, 0x00, 0x80}, ActionKind::None}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MidiToCmd, EngineBoundActionsBecomeCommandsAndControllersDoNot) {
    const unsigned char note_on[] = {0x91, 69, 127}, off[] = {0x81, 69, 0}, wheel[] = {0xB0, 1, 127},
                        bend[] = {0xE0, 0, 0}, sustain[] = {0xB0, 64, 127}, program[] = {0xC0, 3, 0};
    auto c = to_cmd(decode(note_on));
    // Has to be an assertion that stops the test, since the lines after it read through c.
    ASSERT_TRUE(c);
    EXPECT_EQ(c->kind, CmdKind::KeyDown);
    EXPECT_EQ(c->note, 69);
    EXPECT_FLOAT_EQ(c->amount, 1.0f);
    c = to_cmd(decode(off));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->kind, CmdKind::KeyUp);
    EXPECT_EQ(c->note, 69);
    c = to_cmd(decode(wheel));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->kind, CmdKind::ModWheel);
    EXPECT_FLOAT_EQ(c->amount, 1.0f);
    c = to_cmd(decode(bend));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->kind, CmdKind::PitchBend);
    EXPECT_FLOAT_EQ(c->amount, -2.0f);
    EXPECT_FALSE(to_cmd(decode(sustain)));  // the window turns controller 64 into Sustain
    EXPECT_FALSE(to_cmd(decode(program)));
}

TEST(MidiStatus, TextsForEachSituation) {
    EXPECT_EQ(kStatusIdle, "MIDI on, plug in a device");
    EXPECT_EQ(status_error("MIDI support could not be initialized"), "MIDI error: MIDI support could not be initialized");
    // The layer's own words for a missing sequencer or server become plain ones.
    EXPECT_EQ(status_error("MidiInJack::initialize: JACK server not running?"),
              "No MIDI: no ALSA sequencer or JACK server found");
    EXPECT_EQ(status_error("MidiInAlsa::initialize: error creating ALSA sequencer client object."),
              "No MIDI: no ALSA sequencer or JACK server found");
    // The "Class::method: " prefix is dropped from the message; a text without one, as in the
    // first error above, is kept whole.
    EXPECT_EQ(status_error("MidiInAlsa::getPortCount: no ports"), "MIDI error: no ports");
    // The arguments are the inputs connected, the ports that failed and a port name. Connections
    // take precedence over failures, and failures over the idle text.
    EXPECT_EQ(status_after_scan(0, 0, ""), "MIDI on, plug in a device");
    EXPECT_EQ(status_after_scan(0, 3, ""), "MIDI error: 3 port(s) failed");
    EXPECT_EQ(status_after_scan(1, 0, "Keys"), "1 input(s): Keys");
    EXPECT_EQ(status_after_scan(2, 1, "Keys"), "2 input(s): Keys");  // some connected: no error
    // An empty name still yields a readable text.
    EXPECT_EQ(status_after_scan(1, 0, ""), "1 input(s): unknown");
}

// The limit covers the whole text, not just the name: "3 input(s): " takes 12 characters and
// leaves ten for "Impact LX8".
TEST(MidiStatus, LongNameIsCutToTwentyTwoCharacters) {
    const std::string s = status_connected(3, "Impact LX88+ MIDI1 Port 0");
    EXPECT_EQ(s, "3 input(s): Impact LX8");
    EXPECT_EQ(s.size(), 22u);
}

TEST(MidiStatus, CutNeverSplitsACharacter) {
    // "1 input(s): " is 12 characters; ten two-byte characters fill the rest exactly.
    const std::string name = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    const std::string s = status_connected(1, name);
    // substr counts bytes, so 20 bytes are ten characters. The result is 22 characters but 32
    // bytes; a limit counted in bytes would keep only five of them.
    EXPECT_EQ(s, "1 input(s): " + name.substr(0, 20));
}

// Found by the MIDI fuzz target: continuation bytes with no lead byte counted as no character, so a
// port name made of them passed the 22-character cut whole.
TEST(MidiStatus, StrayBytesInANameCountAsCharactersAndAreReplaced) {
    const std::string name = "Keys " + std::string(300, '\x8F');
    const std::string s = status_connected(1, name);
    std::string want = "1 input(s): Keys ";  // 17 characters, then five U+FFFD
    // Each stray byte counts as one character and becomes a three-byte U+FFFD, so 17 + 5 reaches
    // the limit of 22 and the other 295 are dropped.
    for (int i = 0; i < 5; ++i) want += "\xEF\xBF\xBD";
    EXPECT_EQ(s, want);
}

}  // namespace
}  // namespace tessaphon::midi
