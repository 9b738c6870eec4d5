// tessaphon-render's timed events: parsing, the commands they become, and what they do to the sound.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cli/events.h"
#include "cli/render_plan.h"
#include "e2e/pitch.h"
#include "state/graph_sync.h"

namespace tessaphon::cli {
namespace {

// Fields that an event kind doesn't use are expected at their defaults, false and 0.0, so a parser
// that fills in the wrong field fails the row.
struct GoodEvent {
    const char* name;
    const char* text;
    double time_s;
    EventKind kind;
    bool on;
    double value;
};

class EventParse : public ::testing::TestWithParam<GoodEvent> {};

TEST_P(EventParse, ReadsTimeKindAndValue) {
    const auto r = parse_event(GetParam().text);
    ASSERT_TRUE(std::holds_alternative<EventSpec>(r)) << std::get<std::string>(r);
    const EventSpec& e = std::get<EventSpec>(r);
    EXPECT_EQ(e.time_s, GetParam().time_s);
    EXPECT_EQ(e.kind, GetParam().kind);
    EXPECT_EQ(e.on, GetParam().on);
    EXPECT_EQ(e.value, GetParam().value);
}

// 86400 s, one day, is still accepted as a time. The Set row expects value 0.0, not 800: the
// number given to a parameter is not stored in that field. Times and values are all exact in
// binary, which allows the plain equality checks.
INSTANTIATE_TEST_SUITE_P(Table, EventParse,
                         ::testing::Values(GoodEvent{"Panic", "1.5:panic", 1.5, EventKind::Panic, false, 0.0},
                                           GoodEvent{"HoldOn", "0:hold on", 0.0, EventKind::Hold, true, 0.0},
                                           GoodEvent{"SustainOff", "2:sustain off", 2.0, EventKind::Sustain, false, 0.0},
                                           GoodEvent{"ArpOn", "1:arp on", 1.0, EventKind::Arp, true, 0.0},
                                           GoodEvent{"SeqOff", "1:seq off", 1.0, EventKind::Seq, false, 0.0},
                                           GoodEvent{"MuteOn", "3:mute on", 3.0, EventKind::Mute, true, 0.0},
                                           GoodEvent{"FreezeOn", "0.25:freeze on", 0.25, EventKind::Freeze, true, 0.0},
                                           GoodEvent{"BendDown", "1:bend -1", 1.0, EventKind::Bend, false, -1.0},
                                           GoodEvent{"Wheel", "86400:wheel 0.5", 86400.0, EventKind::Wheel, false, 0.5},
                                           GoodEvent{"Set", "2:set cutoff=800", 2.0, EventKind::Set, false, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadEvent {
    const char* name;
    const char* text;
    const char* fragment;
};

class EventErrors : public ::testing::TestWithParam<BadEvent> {};

TEST_P(EventErrors, GiveOneClearLine) {
    const auto r = parse_event(GetParam().text);
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    const std::string& e = std::get<std::string>(r);
    EXPECT_NE(e.find(GetParam().fragment), std::string::npos) << e;
    EXPECT_EQ(e.find('\n'), std::string::npos) << e;
}

// NaN needs its own row because it compares false with both ends of the range, so a test for
// "below 0 or above 86400" would let it pass. The fragment of LineBreakEchoed is a backslash and
// an n, the escaped form of the line break in the input.
INSTANTIATE_TEST_SUITE_P(
    Table, EventErrors,
    ::testing::Values(BadEvent{"NoColon", "panic", "T:EVENT"}, BadEvent{"NegativeTime", "-1:panic", "0..86400"},
                      BadEvent{"TimeTooLate", "1e300:panic", "0..86400"}, BadEvent{"NanTime", "nan:panic", "0..86400"},
                      BadEvent{"UnknownEvent", "1:explode", "unknown event \"explode\""},
                      BadEvent{"PanicWithValue", "1:panic now", "no value"}, BadEvent{"SwitchWord", "1:hold yes", "on or off"},
                      BadEvent{"SwitchMissing", "1:mute", "on or off"}, BadEvent{"BendTooFar", "1:bend 1.5", "-1..1"},
                      BadEvent{"WheelNegative", "1:wheel -0.1", "0..1"}, BadEvent{"WheelText", "1:wheel max", "0..1"},
                      BadEvent{"SetWithoutEquals", "1:set cutoff", "key=value"},
                      BadEvent{"SetUnknownKey", "1:set cutof=800", "unknown parameter \"cutof\""},
                      BadEvent{"SetNotANumber", "1:set cutoff=high", "needs a number"},
                      BadEvent{"SetBadChoice", "1:set fltType=comb", "not accepted"},
                      BadEvent{"LineBreakEchoed", "1:set\ncutoff=1", "\\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// For valid event texts only: on an error string std::get throws and the test fails there.
EventSpec event(const char* text) { return std::get<EventSpec>(parse_event(text)); }

TEST(EventCommands, SetsBecomeTheChangedParametersAtTheirFrame) {
    const std::vector<EventSpec> events = {event("1:set algo=5"), event("0.5:set cutoff=800"), event("2:set cutoff=800"),
                                           event("0.5:panic")};
    // Each set is compared with the patch as the earlier events left it, not with the initial
    // patch. In time order cutoff becomes 800 at 0.5 s, so the set at 2 s changes nothing. Algo
    // gives two commands, the number and the routing text, which with panic makes four.
    std::vector<TimedCmd> cmds = event_commands(events, P::init(), 48000.0);
    // Time order, list order within a time; the routing number also moves the routing text;
    // setting a value it already has sends nothing.
    ASSERT_EQ(cmds.size(), 4u);
    // 0.5 s * 48000 = frame 24000. The panic shares this frame and follows because it comes later
    // in the list.
    EXPECT_EQ(cmds[0].frame, 24000u);
    EXPECT_EQ(cmds[0].cmd.kind, CmdKind::SetNum);
    EXPECT_EQ(cmds[0].cmd.key, Key::cutoff);
    EXPECT_EQ(cmds[0].cmd.value, 800.0);
    EXPECT_EQ(cmds[1].cmd.kind, CmdKind::Panic);
    EXPECT_EQ(cmds[1].frame, 24000u);
    EXPECT_EQ(cmds[2].frame, 48000u);
    EXPECT_EQ(cmds[2].cmd.key, Key::algo);
    EXPECT_EQ(cmds[3].frame, 48000u);
    EXPECT_EQ(cmds[3].cmd.kind, CmdKind::SetStr);
    EXPECT_EQ(cmds[3].cmd.key, Key::algoGraph);
    // The expected routing text is worked out by the same sync step on a fresh patch, so the test
    // doesn't depend on how the text is written.
    P expected = P::init();
    expected.set_num(Key::algo, 5.0);
    sync_graph(expected, Key::algo);
    EXPECT_EQ(*cmds[3].cmd.text, expected.str_(Key::algoGraph));
    // No engine takes these commands over, so the test has to release the payloads itself, such as
    // the text of the SetStr command.
    for (TimedCmd& c : cmds) c.cmd.free_payload();
}

// The note lasts 2 s but the render stops at 1 s, so it is still held at the end and any drop in
// level comes from the events, not from its release.
Options held_note(std::vector<EventSpec> events) {
    Options o;
    o.command = Command::Render;
    o.notes = {{60, 0.0, 2.0, 1.0f}};
    o.events = std::move(events);
    o.seconds = 1.0;
    return o;
}

// Level over both channels of interleaved stereo. Doubling after the cast to whole frames keeps
// the start on a left sample: 0.5 s is frame 24000, index 48000. The range must not be empty, as
// the sum is divided by its size, and must lie within the buffer.
double rms(const std::vector<float>& stereo, double from_s, double to_s) {
    const auto a = static_cast<std::size_t>(from_s * 48000.0) * 2, b = static_cast<std::size_t>(to_s * 48000.0) * 2;
    double sum = 0.0;
    for (std::size_t i = a; i < b; ++i) sum += static_cast<double>(stereo[i]) * stereo[i];
    return std::sqrt(sum / static_cast<double>(b - a));
}

std::vector<float> left(const std::vector<float>& stereo, double from_s, double to_s) {
    std::vector<float> out;
    for (auto i = static_cast<std::size_t>(from_s * 48000.0); i < static_cast<std::size_t>(to_s * 48000.0); ++i)
        out.push_back(stereo[2 * i]);
    return out;
}

TEST(EventSound, PanicAndMuteSilenceAHeldNote) {
    // Mute silences the output; panic fades the voice in 0.03 s and leaves only the effect tails.
    const std::vector<float> muted = render_performance(held_note({event("0.5:mute on")}), P::init());
    // Shows that the note sounds before the mute; without this a silent render would pass the next
    // check.
    EXPECT_GT(rms(muted, 0.3, 0.5), 0.05);
    EXPECT_LT(rms(muted, 0.7, 1.0), 1e-4);
    const std::vector<float> plain = render_performance(held_note({}), P::init());
    const std::vector<float> panicked = render_performance(held_note({event("0.5:panic")}), P::init());
    // Measured against the same stretch of the plain render, because the effect tails keep the
    // level from reaching zero.
    EXPECT_LT(rms(panicked, 0.7, 1.0), 0.05 * rms(plain, 0.7, 1.0));
    // 48000 floats are 24000 stereo frames, or 0.5 s. Up to the panic both renders must match
    // sample for sample, so a pending event may not affect earlier sound.
    EXPECT_EQ(std::vector<float>(panicked.begin(), panicked.begin() + 48000), std::vector<float>(plain.begin(), plain.begin() + 48000));
}

// Each measuring window starts at least 0.1 s after the change before it and ends no later than
// the next one, so no estimate spans two pitches. Note 60 is 261.63 Hz, the full bend raises it to
// about 293.7, and the doubled ratio then gives about 587.3 with the bend still in force.
TEST(EventSound, BendAndSetChangeThePitchAtTheirTime) {
    const std::vector<float> out =
        render_performance(held_note({event("0.4:bend 1"), event("0.7:set ratio1=2")}), P::init());
    const double before = testing::estimate_pitch(left(out, 0.1, 0.4), 48000.0);
    const double bent = testing::estimate_pitch(left(out, 0.5, 0.7), 48000.0);
    const double octave = testing::estimate_pitch(left(out, 0.8, 1.0), 48000.0);
    EXPECT_NEAR(before, 261.63, 1.0);
    EXPECT_NEAR(bent / before, std::pow(2.0, 2.0 / 12.0), 0.005);  // full bend: two semitones
    EXPECT_NEAR(octave / bent, 2.0, 0.01);
}

// Chunks of 37 frames don't line up with the events: 0.3 s is frame 14400 = 389 * 37 + 7, so this
// set falls inside a chunk. The last chunk is short too, 48000 = 1297 * 37 + 11, hence only the 2
// * n floats reported are copied. Equality is exact, so commands must take effect on the same
// frame whatever the chunk size.
TEST(EventSound, ChunkedRenderEqualsTheWholeRender) {
    Options o = held_note({event("0.3:set cutoff=900"), event("0.35:wheel 1"), event("0.6:hold on")});
    o.notes.push_back({64, 0.2, 0.3, 0.7f});
    const std::vector<float> whole = render_performance(o, P::init());
    PerformanceRender render(o, P::init());
    std::vector<float> pieces, chunk(2 * 37);
    while (const std::size_t n = render.next(chunk)) pieces.insert(pieces.end(), chunk.begin(), chunk.begin() + 2 * n);
    ASSERT_EQ(pieces.size(), whole.size());
    EXPECT_EQ(pieces, whole);
}

}  // namespace
}  // namespace tessaphon::cli
