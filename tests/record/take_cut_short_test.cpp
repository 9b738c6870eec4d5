// A take that meets a full disk or a file-size limit: the program goes on, what reached the file
// before the failed write is kept as a file libsndfile reads, and the result says in plain words
// what happened and what to try.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dsp/pcm16.h"
#include "record/scratch_dir.h"
#include "record/write_problem.h"
#include "record/writer.h"

namespace tessaphon::record {
namespace {

using namespace std::chrono_literals;

float sample_value(std::uint64_t frame, int channel) {
    // Gives values from -1.0 to 1.0 in steps of 0.001 that differ between neighbouring frames and
    // channels, so a lost or shifted frame shows up. Frame 1, channel 1 gives 48 and so -0.952.
    // The pattern repeats after 2001 frames.
    return static_cast<float>(static_cast<double>((frame * 37 + static_cast<std::uint64_t>(channel) * 11) % 2001) / 1000.0 - 1.0);
}

// HOME and the file-size limit of this process for one test, restored after it.
class Limits {
public:
    Limits(const std::string& home, rlim_t file_size_bytes) {
        if (const char* h = std::getenv("HOME")) old_home_ = h;
        setenv("HOME", home.c_str(), 1);
        getrlimit(RLIMIT_FSIZE, &old_limit_);
        rlimit tight = old_limit_;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without special rights.
        tight.rlim_cur = file_size_bytes;
        set_ = setrlimit(RLIMIT_FSIZE, &tight) == 0;
    }
    ~Limits() {
        setrlimit(RLIMIT_FSIZE, &old_limit_);
        if (old_home_) setenv("HOME", old_home_->c_str(), 1);
        else unsetenv("HOME");
    }
    bool set() const { return set_; }

private:
    std::optional<std::string> old_home_;
    rlimit old_limit_{};
    bool set_ = false;
};

TEST(TakeCutShort, FileSizeLimitKeepsWhatWasWrittenAndSaysWhatToTry) {
    testing::ScratchDir home;
    constexpr std::uint64_t kPushed = 96000;  // 2 s; the limit cuts the file after about 1.5 s
    std::optional<RecResult> result;
    {
        // A stereo 16-bit frame takes 4 bytes, so 300000 bytes hold just under 75000 frames, about
        // 1.56 s. Going past this limit also raises SIGXFSZ, whose default action ends the
        // process, so the test gets through only if that signal is kept from doing so.
        Limits limits(home.path(), 300000);
        ASSERT_TRUE(limits.set());
        // Declared after the limits, so it is destroyed before they are lifted. The result lives
        // outside the block and is examined under normal limits.
        TapEnds ends = open_taps();  // the real writer thread, as the program runs it
        ASSERT_TRUE(ends.audio.start_rec(48000));
        for (std::uint64_t f = 0; f < kPushed;) {
            // The frame number advances only when the ring takes the frame. Every frame thus gets
            // in, and the count given to stop_rec is exact.
            if (ends.audio.rec_push(sample_value(f, 0), sample_value(f, 1))) ++f;
            else std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(ends.audio.stop_rec(kPushed));
        const auto give_up = std::chrono::steady_clock::now() + 20s;
        while (!(result = ends.taps.pop_rec_result()) && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(result.has_value()) << "the writer never finished the take";
    ASSERT_FALSE(result->path.empty()) << "the frames written before the limit were thrown away";
    EXPECT_GT(result->frames, 70000u);
    EXPECT_LT(result->frames, kPushed);

    SF_INFO info{};
    SNDFILE* f = sf_open(result->path.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.frames, static_cast<sf_count_t>(result->frames));
    EXPECT_EQ(info.samplerate, 48000);
    std::vector<short> pcm(static_cast<std::size_t>(info.frames) * 2);
    EXPECT_EQ(sf_readf_short(f, pcm.data(), info.frames), info.frames);
    sf_close(f);
    // Samples are interleaved, so i / 2 is the frame and i % 2 the channel. Each sample kept must
    // match what was pushed, up to the last one before the cut.
    for (std::size_t i = 0; i < pcm.size(); ++i)
        ASSERT_EQ(pcm[i], pcm16_from_float(sample_value(i / 2, static_cast<int>(i % 2)))) << "sample " << i;

    EXPECT_EQ(result->problem, take_write_problem(EFBIG, result->frames, 48000, "~/Music/vorel"));
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The time shown drops fractions: about 1.5 s reads 0:01.
    EXPECT_EQ(result->problem.rfind("The take reached the largest file allowed here: the take stopped at 0:01 and is kept.", 0), 0u)
        << result->problem;
}

TEST(TakeCutShort, EveryFailureSaysWhatHappenedWhatIsKeptAndWhatToTry) {
    struct Case {
        int error;
        std::uint64_t kept;
        const char* text;
    };
    // The kept frames become minutes and seconds at 48000 per second, so 48000 * 65 reads 1:05.
    // With none kept the wording changes. A used-up quota shares the text of a full disk, while
    // EIO includes the system's own error text.
    const Case cases[] = {
        {ENOSPC, 48000 * 65,
         "The disk is full: the take stopped at 1:05 and is kept. Free some space (empty the trash, or move old takes out "
         "of ~/Music/vorel in the file manager), then record again."},
        {EDQUOT, 0,
         "The disk is full: nothing of the take could be kept. Free some space (empty the trash, or move old takes out of "
         "~/Music/vorel in the file manager), then record again."},
        {EIO, 48000 * 3,
         "Writing the take failed (Input/output error): the take stopped at 0:03 and is kept. Check that ~/Music/vorel is "
         "on a working disk with free space, then record again."},
    };
    for (const Case& c : cases) EXPECT_EQ(take_write_problem(c.error, c.kept, 48000, "~/Music/vorel"), c.text);
}

}  // namespace
}  // namespace tessaphon::record
