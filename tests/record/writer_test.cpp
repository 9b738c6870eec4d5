/*
 * Checks the recorder from the audio side's pushes to the finished file and the result that
 * reports it. Most tests have no thread: they push frames and start or stop commands, then call
 * pass() themselves, so what the writer sees at each step is fixed. Every stop or end carries a
 * frame count, and the writer relies on it to know where a take ends in the ring. The last tests
 * run the real thread and take the folders from the environment, so they wait for results with a
 * time limit.
 */
#include "record/writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "record/scratch_dir.h"
#include "record/wav_read.h"

namespace tessaphon::record {
namespace {

namespace fs = std::filesystem;
// A fixed time makes file names predictable, and makes takes created in the same test compete for
// the same name.
constexpr std::time_t kT = 1741338301;

// A distinct, exactly representable value per frame and channel.
float sample_value(std::uint64_t frame, int channel) {
    return static_cast<float>(static_cast<double>((frame * 37 + static_cast<std::uint64_t>(channel) * 11) % 2001) / 1000.0 - 1.0);
}

// The writer driven pass by pass through the real rings and queues, files in a private home.
class WriterPasses : public ::testing::Test {
protected:
    WriterPasses()
        : ends_(Taps::create(nullptr)),
          writer_(ends_.taps.shared(), [this](const std::string& prefix, std::uint32_t rate) {
              return create_writer_at(Places{home_.path(), temp_.path()}, prefix, rate, kT);
          }) {}

    // Pushes `n` frames starting at frame number `first`; returns how many the ring took.
    std::uint64_t push_rec(std::uint64_t first, std::uint64_t n) {
        std::uint64_t ok = 0;
        // A push returns true when the ring took the frame, so the sum is the number accepted,
        // which may be less than n.
        for (std::uint64_t f = first; f < first + n; ++f) ok += audio().rec_push(sample_value(f, 0), sample_value(f, 1));
        return ok;
    }
    std::uint64_t push_bounce(std::uint64_t first, std::uint64_t n) {
        std::uint64_t ok = 0;
        for (std::uint64_t f = first; f < first + n; ++f) ok += audio().bounce_push(sample_value(f, 0), sample_value(f, 1));
        return ok;
    }
    AudioTaps& audio() { return ends_.audio; }
    Taps& taps() { return ends_.taps; }

    // The file holds exactly frames [first, first + n) of the test signal.
    void expect_frames(const std::string& path, std::uint64_t first, std::uint64_t n, std::uint64_t silent_tail = 0) {
        // The reader returns nothing for an unfinished header, so this also shows that the file
        // was closed properly. After the n signal frames, silent_tail frames of zeros must follow,
        // and nothing more.
        auto w = testing::read_wav16(path);
        ASSERT_TRUE(w.has_value()) << path;
        EXPECT_EQ(w->format, 1);
        EXPECT_EQ(w->channels, 2);
        EXPECT_EQ(w->rate, 48000u);
        EXPECT_EQ(w->bits, 16);
        ASSERT_EQ(w->frames(), n + silent_tail);
        for (std::uint64_t i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ(w->samples[2 * i + c], pcm16_from_float(sample_value(first + i, c))) << "frame " << i;
        for (std::uint64_t i = 2 * n; i < w->samples.size(); ++i) ASSERT_EQ(w->samples[i], 0);
    }

    // The order matters: the writer is built from the shared part of ends_ and its callback uses
    // the folders, so it comes last and is destroyed first.
    testing::ScratchDir home_, temp_;
    TapEnds ends_;
    RecordWriter writer_;
};

struct TakeCase {
    const char* name;
    std::uint64_t frames;
    bool kept;
};

class TakeLength : public WriterPasses, public ::testing::WithParamInterface<TakeCase> {};

// The limit lies between 49 and 50 frames, about 1 ms at 48 kHz. A take below it leaves no file
// and an empty path, but its result still reports the frames.
TEST_P(TakeLength, ShortTakesAreDeletedLongerOnesKeptWithEveryFrame) {
    const TakeCase& c = GetParam();
    audio().start_rec(48000);
    // Splitting the take, 24 and 25 frames for 49, shows that the length is judged over all passes
    // and not by what one pass brings.
    const std::uint64_t first = c.frames / 2;
    ASSERT_EQ(push_rec(0, first), first);
    writer_.pass();  // part of the take arrives before the stop
    ASSERT_EQ(push_rec(first, c.frames - first), c.frames - first);
    audio().stop_rec(c.frames);
    writer_.pass();
    auto r = taps().pop_rec_result();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->frames, c.frames);
    if (c.kept) {
        EXPECT_EQ(r->path, home_.sub("Music/vorel/vorel-2025-03-07T09-05-01.wav"));
        expect_frames(r->path, 0, c.frames);
    } else {
        EXPECT_EQ(r->path, "");
        EXPECT_TRUE(home_.files_under().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Takes, TakeLength,
                         ::testing::Values(TakeCase{"Forty", 40, false}, TakeCase{"FortyNine", 49, false},
                                           TakeCase{"Fifty", 50, true}, TakeCase{"TenMilliseconds", 480, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriterPasses, StopWaitsForFramesStillOnTheirWay) {
    audio().start_rec(48000);
    push_rec(0, 100);
    // The stop promises 150 frames while the ring holds 100. The writer must keep the take open
    // until the count is reached, or its end would be lost.
    audio().stop_rec(150);  // 50 accepted frames not yet visible to the writer
    writer_.pass();
    EXPECT_FALSE(taps().pop_rec_result());
    push_rec(100, 50);
    writer_.pass();
    auto r = taps().pop_rec_result();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->frames, 150u);
    expect_frames(r->path, 0, 150);
}

// Both takes lie one behind the other in the same ring, and only the counts, 100 and then 60,
// separate them. The second starts at signal frame 1000, so a frame that slipped into the wrong
// file would not match.
TEST_F(WriterPasses, BackToBackTakesInOnePassStayApart) {
    audio().start_rec(48000);
    push_rec(0, 100);
    audio().stop_rec(100);
    audio().start_rec(48000);
    push_rec(1000, 60);
    audio().stop_rec(60);
    writer_.pass();
    auto first = taps().pop_rec_result();
    auto second = taps().pop_rec_result();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->frames, 100u);
    EXPECT_EQ(second->frames, 60u);
    EXPECT_NE(first->path, second->path);  // same second: the second name gets a suffix
    EXPECT_EQ(second->path, home_.sub("Music/vorel/vorel-2025-03-07T09-05-01-2.wav"));
    expect_frames(first->path, 0, 100);
    expect_frames(second->path, 1000, 60);
}

TEST_F(WriterPasses, BounceWithOverflowedRingIsPaddedToExactLength) {
    // The ring counts samples, two per frame, so it holds half as many frames. With no pass in
    // between, the last 1000 are refused.
    const std::uint64_t length = kTapRingSamples / 2 + 1000;
    audio().start_bounce(4, 48000, length);
    const std::uint64_t accepted = push_bounce(0, length);
    ASSERT_EQ(accepted, kTapRingSamples / 2);  // the last 1000 frames were refused
    // The writer is told how many frames really arrived and fills the rest with silence, so the
    // loop keeps its planned length.
    audio().bounce_done(accepted);
    writer_.pass();
    auto r = taps().pop_bounce_result();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->frames, length);
    EXPECT_EQ(r->bars, 4u);
    EXPECT_EQ(r->path, home_.sub("Music/vorel/vorel-loop-2025-03-07T09-05-01.wav"));
    expect_frames(r->path, 0, accepted, length - accepted);
}

TEST_F(WriterPasses, CancelledBounceIsDeletedAndReportsPlannedLength) {
    audio().start_bounce(2, 48000, 96000);
    push_bounce(0, 5000);
    // This pass takes in the first frames before the cancel, so the cancel meets a bounce already
    // under way.
    writer_.pass();
    audio().bounce_cancel(5000);
    writer_.pass();
    auto r = taps().pop_bounce_result();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->path, "");
    EXPECT_EQ(r->frames, 96000u);
    EXPECT_EQ(r->bars, 2u);
    EXPECT_TRUE(home_.files_under().empty());
    // The frames of a cancelled bounce must be drained too, or they would end up at the start of
    // the next one.
    EXPECT_EQ(ends_.taps.shared().bounce_ring.size(), 0u);
}

TEST_F(WriterPasses, RecordingAndBounceRunSideBySide) {
    audio().start_rec(48000);
    audio().start_bounce(1, 48000, 300);
    push_rec(0, 300);
    // The bounce uses another stretch of the signal, so mixing up the two rings would show in the
    // samples.
    push_bounce(500, 300);
    audio().bounce_done(300);
    audio().stop_rec(300);
    writer_.pass();
    auto rec = taps().pop_rec_result();
    auto bounce = taps().pop_bounce_result();
    ASSERT_TRUE(rec && bounce);
    expect_frames(rec->path, 0, 300);
    expect_frames(bounce->path, 500, 300);
}

TEST(WriterWithoutFile, FramesAreDiscardedAndResultHasEmptyPath) {
    TapEnds ends = Taps::create(nullptr);
    // The callback never supplies a file. The take must still run to its end and empty the ring,
    // so that a later one starts clean.
    RecordWriter writer(ends.taps.shared(), [](const std::string&, std::uint32_t) { return std::optional<NewFile>{}; });
    ends.audio.start_rec(48000);
    for (int i = 0; i < 480; ++i) ends.audio.rec_push(0.5f, 0.5f);
    ends.audio.stop_rec(480);
    writer.pass();
    auto r = ends.taps.pop_rec_result();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->path, "");
    EXPECT_EQ(r->frames, 480u);
    EXPECT_EQ(ends.taps.shared().rec_ring.size(), 0u);
}

// The real writer thread, its 4 ms loop and the file places taken from the environment.
class WriterThread : public ::testing::Test {
protected:
    void SetUp() override {
        // Both variables are saved here, but only TMPDIR is redirected; each test sets or removes
        // HOME itself. The scratch folders already exist by now, as fixture members are built
        // before SetUp runs.
        save("HOME", home_saved_, had_home_);
        save("TMPDIR", tmp_saved_, had_tmp_);
        setenv("TMPDIR", temp_.path().c_str(), 1);
    }
    void TearDown() override {
        restore("HOME", home_saved_, had_home_);
        restore("TMPDIR", tmp_saved_, had_tmp_);
    }
    // The flag tells an unset variable from an empty one, and the value is copied because later
    // setenv calls may invalidate the pointer.
    static void save(const char* name, std::string& value, bool& had) {
        const char* v = std::getenv(name);
        had = v != nullptr;
        value = v ? v : "";
    }
    static void restore(const char* name, const std::string& value, bool had) {
        if (had) setenv(name, value.c_str(), 1);
        else unsetenv(name);
    }
    // Records `frames` frames through a running writer and waits for its result.
    static std::optional<RecResult> record_take(std::uint64_t frames) {
        TapEnds ends = open_taps();
        ends.audio.start_rec(48000);
        std::uint64_t accepted = 0;
        for (std::uint64_t f = 0; f < frames; ++f) accepted += ends.audio.rec_push(sample_value(f, 0), sample_value(f, 1));
        // Passes the frames accepted and not those offered, as the writer would otherwise wait for
        // frames that never come.
        ends.audio.stop_rec(accepted);
        // The result comes from another thread, so it is polled, and after 10 s the caller gets an
        // empty result instead of hanging.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < give_up) {
            if (auto r = ends.taps.pop_rec_result()) return r;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return std::nullopt;
    }

    testing::ScratchDir home_, temp_;
    std::string home_saved_, tmp_saved_;
    bool had_home_ = false, had_tmp_ = false;
};

TEST_F(WriterThread, WritesIntoHomeMusicFolder) {
    setenv("HOME", home_.path().c_str(), 1);
    auto r = record_take(4800);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->frames, 4800u);
    EXPECT_EQ(fs::path(r->path).parent_path(), fs::path(home_.sub("Music/vorel")));
    // The name holds the real time here, so only its prefix can be checked.
    EXPECT_EQ(fs::path(r->path).filename().string().rfind("vorel-", 0), 0u);
    auto w = testing::read_wav16(r->path);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->frames(), 4800u);
}

TEST_F(WriterThread, WithHomeUnsetWritesIntoTemporaryFolder) {
    unsetenv("HOME");
    auto r = record_take(480);
    ASSERT_TRUE(r);
    // The temporary folder is the one TMPDIR was pointed at in SetUp.
    EXPECT_EQ(fs::path(r->path).parent_path(), fs::path(temp_.path()));
    EXPECT_TRUE(fs::exists(r->path));
}

}  // namespace
}  // namespace tessaphon::record
