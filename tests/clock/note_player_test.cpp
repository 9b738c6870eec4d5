/*
 * Drives the note player with typed keys and with its timed demo riff, then compares the note
 * events it emits and the notes it still holds. A key press records which note it started, so the
 * later release can stop that same note whatever the octave is by then. The demo works from the
 * time passed to each tick: notes that have come due are started and their key-ups are kept in a
 * pending list for later ticks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "clock/note_player.h"

namespace tessaphon {
namespace {

constexpr NoteEvent down(int n) { return NoteEvent{true, static_cast<std::uint8_t>(n)}; }
constexpr NoteEvent up(int n) { return NoteEvent{false, static_cast<std::uint8_t>(n)}; }

// GoogleTest builds a new fixture for each test, so the octave starts at 0 and out is empty.
// Within a test out keeps growing, which lets a test compare the whole event history.
struct Typing : ::testing::Test {
    NotePlayer player;
    NoteEvents out;
    void press(int key, bool allowed = true) { player.typing_key(key, KeyAction::Press, allowed, out); }
    void repeat(int key) { player.typing_key(key, KeyAction::Repeat, true, out); }
    void release(int key) { player.typing_key(key, KeyAction::Release, true, out); }
};

TEST_F(Typing, KeyTableSpansC3ToF4) {
    // A key's place in this string is its offset in semitones from note 48, so K at index 12 plays
    // 60. The array also holds a terminating zero, hence the fixed bound of 18.
    const char keys[] = "AWSEDFTGYHUJKOLP;'";
    for (int i = 0; i < 18; ++i) {
        press(keys[i]);
        release(keys[i]);
    }
    ASSERT_EQ(out.size(), 36u);
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(out[2 * i], down(48 + i)) << keys[i];
        EXPECT_EQ(out[2 * i + 1], up(48 + i)) << keys[i];
    }
    EXPECT_FALSE(typing_key_offset('Q'));
    EXPECT_FALSE(typing_key_offset('Z'));
}

TEST_F(Typing, ReleaseStopsTheNoteThatWasStartedAfterOctaveChange) {
    press('A');
    press('X');
    // The octave is now 1, yet the release must send 48, the note that was started; working it out
    // again would send 60 and leave 48 sounding.
    release('A');
    EXPECT_EQ(out, (NoteEvents{down(48), up(48)}));
    EXPECT_EQ(player.octave, 1);
    press('A');
    EXPECT_EQ(out.back(), down(60));
}

TEST_F(Typing, OctaveClampsAndActsOnRepeat) {
    press('Z');
    repeat('Z');
    repeat('Z');
    // Three steps down from 0 stop at -2, so the lowest note is 48 - 24 = 24. Of the six steps up
    // that follow, four reach 2 and two are clamped.
    EXPECT_EQ(player.octave, -2);
    EXPECT_EQ(player.low_note(), 24);  // C1
    for (int i = 0; i < 6; ++i) repeat('X');
    EXPECT_EQ(player.octave, 2);
    EXPECT_TRUE(out.empty());
}

TEST_F(Typing, AutoRepeatAndSecondPressDoNotRetrigger) {
    press('K');
    repeat('K');
    repeat('K');
    press('K');
    EXPECT_EQ(out, (NoteEvents{down(60)}));
    EXPECT_EQ(player.held, (std::vector<std::uint8_t>{60}));
    EXPECT_EQ(player.last_note, 60);
    release('K');
    EXPECT_TRUE(player.held.empty());
    EXPECT_TRUE(player.key_notes.empty());
}

TEST_F(Typing, BlockedPressesIgnoredButReleasesStillStop) {
    press('A');
    press('S', false);  // e.g. Ctrl+S or a focused text field
    press('X', false);
    EXPECT_EQ(player.octave, 0);
    release('S');        // never started: nothing to stop
    release('A');        // started before the block: still stopped
    EXPECT_EQ(out, (NoteEvents{down(48), up(48)}));
}

TEST_F(Typing, ChordHoldsEveryNoteOnce) {
    press('A');
    press('D');
    press('G');
    EXPECT_EQ(player.held, (std::vector<std::uint8_t>{48, 52, 55}));
    release('D');
    EXPECT_EQ(player.held, (std::vector<std::uint8_t>{48, 55}));
    EXPECT_EQ(player.last_note, 55);
}

TEST(DemoRiff, SixteenNotesThenStopsWithEveryKeyUp) {
    NotePlayer player;
    player.octave = 1;
    player.toggle_demo(10.0);
    NoteEvents out;
    std::vector<int> downs;
    int ups = 0;
    // Notes start 0.17 s apart, so the sixteenth begins at 10 + 15 * 0.17 = 12.55 and its key-up
    // falls at 12.85, well inside the loop.
    for (double t = 10.0; t < 14.0; t += 1.0 / 60.0) {  // one frame at 60 Hz
        out.clear();
        player.tick_demo(t, out);
        for (const NoteEvent& e : out) {
            if (e.down) downs.push_back(e.note);
            else ++ups;
        }
    }
    const std::vector<int> riff = {60, 67, 72, 76, 79, 84, 79, 76};
    std::vector<int> want = riff;
    want.insert(want.end(), riff.begin(), riff.end());
    EXPECT_EQ(downs, want);
    EXPECT_EQ(ups, 16);
    EXPECT_FALSE(player.demo_on);
    EXPECT_TRUE(player.held.empty());
    EXPECT_TRUE(player.pending_offs.empty());
}

TEST(DemoRiff, LateFrameCatchesUpOnScheduleAndStopKeepsKeyUps) {
    NotePlayer player;
    player.toggle_demo(0.0);
    NoteEvents out;
    player.tick_demo(0.5, out);  // due at 0, 0.17 and 0.34; the first key-up is due at 0.3 but was not yet scheduled
    EXPECT_EQ(out, (NoteEvents{down(48), down(55), down(60)}));
    ASSERT_EQ(player.pending_offs.size(), 3u);
    // Key-ups count from the note's scheduled start, not from the late frame: 0.64 rather than
    // 0.8.
    EXPECT_NEAR(player.pending_offs[2].first, 0.34 + 0.3, 1e-12);
    EXPECT_NEAR(player.demo_next, 0.51, 1e-12);

    player.toggle_demo(0.5);  // stop
    out.clear();
    player.tick_demo(1.0, out);
    // Stopping cancels the note due at 0.51 but keeps the pending key-ups; dropping them would
    // leave three notes sounding.
    EXPECT_EQ(out, (NoteEvents{up(48), up(55), up(60)}));
}

}  // namespace
}  // namespace tessaphon
