// The keyboard section and the routing views, played through the real window: typing keys,
// HOLD and the arpeggiator measured at the sound server, the matrix, and a recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/window_session.h"
#include "record/wav_read.h"

namespace tessaphon::testing {
namespace {

constexpr double kRate = 48000.0;

bool near_note(double hz, int note, double tolerance = 0.02) {
    return hz > 0 && std::fabs(hz / midi_hz(note) - 1.0) < tolerance;
}

// Loud windows of a recording, in order, with the note each is nearest to (or -1).
std::vector<int> loud_notes(const std::vector<float>& x, std::initializer_list<int> candidates, double min_level = 0.01) {
    std::vector<int> notes;
    for (const Frame& f : pitch_track(x, kRate)) {
        if (f.level < min_level) continue;
        int found = -1;
        for (int n : candidates) {
            if (near_note(f.hz, n)) found = n;
        }
        notes.push_back(found);
    }
    return notes;
}

double peak_level(const std::vector<float>& x) {
    double best = 0;
    for (const Frame& f : pitch_track(x, kRate)) best = std::max(best, f.level);
    return best;
}

#define START_SESSION(session)                                                                 \
    if (!WindowSession::available()) GTEST_SKIP() << "Xvfb, xdotool or pulseaudio missing"; \
    WindowSession session;                                                                     \
    ASSERT_EQ(session.start(), "")

TEST(PlayWindow, TypingKeysHoldAndArpeggiatorPlayTheRightNotes) {
    START_SESSION(s);

    // A then K: C3 (48) then C4 (60), each released as it was started.
    const auto typed = s.record([&] {
        s.key_down("a");
        std::this_thread::sleep_for(500ms);
        s.key_up("a");
        std::this_thread::sleep_for(600ms);
        s.key_down("k");
        std::this_thread::sleep_for(500ms);
        s.key_up("k");
        std::this_thread::sleep_for(200ms);
    });
    const auto notes = loud_notes(typed, {48, 60});
    ASSERT_FALSE(notes.empty()) << "nothing reached the sink\n" << s.log();
    const auto first_c4 = std::find(notes.begin(), notes.end(), 60);
    ASSERT_NE(first_c4, notes.end());
    EXPECT_GE(std::count(notes.begin(), first_c4, 48), 5) << "C3 should sound before C4";
    EXPECT_EQ(std::count(first_c4, notes.end(), 48), 0) << "C3 after C4 means a stuck or retriggered note";
    EXPECT_GE(std::count(first_c4, notes.end(), 60), 5);

    // Released notes fade out; with HOLD the same key-up leaves the note sounding.
    std::this_thread::sleep_for(800ms);
    EXPECT_LT(peak_level(s.record([] { std::this_thread::sleep_for(400ms); })), 0.003) << "a note stayed on";
    ASSERT_TRUE(s.click("#hold"));
    s.key_down("a");
    std::this_thread::sleep_for(200ms);
    s.key_up("a");
    std::this_thread::sleep_for(1200ms);
    const auto held = s.record([] { std::this_thread::sleep_for(500ms); });
    const auto held_notes = loud_notes(held, {48});
    EXPECT_GE(std::count(held_notes.begin(), held_notes.end(), 48), 10) << "HOLD did not keep C3 after its key-up";
    ASSERT_TRUE(s.click("#hold"));  // off: the held note is let go
    std::this_thread::sleep_for(1000ms);
    EXPECT_LT(peak_level(s.record([] { std::this_thread::sleep_for(300ms); })), 0.003) << "HOLD off left a note on";

    // ARP with C3 and G3 held plays them upward over two octaves (the default), a sixteenth
    // (0.125 s at 120 BPM) each: C3 G3 C4 G4 C3 ...
    ASSERT_TRUE(s.click("#arp"));
    const auto arp = s.record([&] {
        s.key_down("a");
        s.key_down("g");
        std::this_thread::sleep_for(1500ms);
        s.key_up("g");
        s.key_up("a");
    });
    ASSERT_TRUE(s.click("#arp"));
    // Runs of equal notes; a run shorter than three windows (about 60 ms) is the overlap of
    // one step's tail with the next (C4 + G4 share the period of C3), not a step.
    struct Run {
        double start;
        int note, windows;
    };
    std::vector<Run> raw;
    for (const Frame& f : pitch_track(arp, kRate)) {
        int note = -1;
        for (int n : {48, 55, 60, 67}) {
            if (f.level >= 0.01 && near_note(f.hz, n, 0.03)) note = n;
        }
        if (raw.empty() || raw.back().note != note) raw.push_back({f.time_s, note, 0});
        ++raw.back().windows;
    }
    std::vector<std::pair<double, int>> runs;  // start time and note of each step
    for (const Run& r : raw) {
        if (r.note < 0 || r.windows < 3) continue;
        if (runs.empty() || runs.back().second != r.note) runs.emplace_back(r.start, r.note);
    }
    // From the first G3 on, both keys are held: the notes climb and wrap in a fixed order.
    const auto first_g3 = std::find_if(runs.begin(), runs.end(), [](const auto& r) { return r.second == 55; });
    ASSERT_NE(first_g3, runs.end()) << "G3 never sounded";
    std::vector<std::pair<double, int>> both;
    for (auto it = first_g3; it != runs.end() && it->first < first_g3->first + 1.0; ++it) both.push_back(*it);
    ASSERT_GE(both.size(), 6u) << "the arpeggio did not move between notes";
    const std::vector<int> order = {55, 60, 67, 48};
    for (std::size_t i = 0; i < both.size(); ++i) EXPECT_EQ(both[i].second, order[i % 4]) << "step " << i;
    const double step = (both.back().first - both.front().first) / static_cast<double>(both.size() - 1);
    EXPECT_NEAR(step, 0.125, 0.02);
}

TEST(PlayWindow, MatrixCellRemovesWireAndRecordingLeavesWav) {
    START_SESSION(s);

    // Default routing: the stack 4 -> 3 -> 2 -> 1 fills one rack column. Cell (2, 1) of the
    // matrix removes the wire 2 -> 1: back in the rack, 2 and 3 no longer reach a carrier and
    // leave the board, while 4 stays for its feedback loop.
    ASSERT_TRUE(s.spot("#rack-2"));
    ASSERT_TRUE(s.click("#matrix-view"));
    ASSERT_TRUE(s.click("#mx-2-1"));
    ASSERT_TRUE(s.click("#rack-view"));
    EXPECT_TRUE(wait_until([&] { return !s.has_spot("#rack-2") && s.has_spot("#rack-1"); }, 15s))
        << "operator 2 is still on the board";
    EXPECT_FALSE(s.has_spot("#rack-3"));
    EXPECT_TRUE(s.has_spot("#rack-4"));

    // REC for about a second while a note plays leaves a WAV file in the recordings folder.
    ASSERT_TRUE(s.click("#rec"));
    s.key_down("a");
    std::this_thread::sleep_for(800ms);
    s.key_up("a");
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(s.click("#rec"));
    const std::string folder = s.dir().sub("home/Music/vorel");
    std::string take;
    std::optional<WavData> wav;
    // The writer finishes the header when the take is closed; until then the file is not whole.
    wait_until(
        [&] {
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
                const auto name = e.path().filename().string();
                if (name.rfind("vorel-", 0) == 0 && e.path().extension() == ".wav") take = e.path();
            }
            return !take.empty() && (wav = read_wav16(take)).has_value();
        },
        8s);
    ASSERT_FALSE(take.empty()) << "no recording in " << folder << "\n" << s.log();
    ASSERT_TRUE(wav) << take << " is not a finished WAV file";
    EXPECT_EQ(wav->channels, 2);
    EXPECT_GE(wav->frames(), static_cast<std::size_t>(0.8 * wav->rate));
    std::vector<float> left;
    for (std::size_t i = 0; i < wav->samples.size(); i += 2) left.push_back(wav->samples[i] / 32768.0f);
    EXPECT_GT(peak_level(left), 0.01) << "the take is silent";
    EXPECT_TRUE(s.spot("#take-save")) << "no save chip for the take";
}

}  // namespace
}  // namespace tessaphon::testing
