/*
 * Checks the WAV file writer in two parts. The conversion from float to 16-bit samples is pinned
 * by a table of edge values. Whole files are then written in a scratch folder and read back with
 * the small reader from wav_read.h, which accepts a file only once its header holds the final
 * size.
 */
#include "record/wav_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "record/scratch_dir.h"
#include "record/wav_read.h"

namespace tessaphon::record {
namespace {

struct PcmCase {
    const char* name;
    float in;
    std::int16_t out;
};

class Pcm16 : public ::testing::TestWithParam<PcmCase> {};

TEST_P(Pcm16, ClampsScalesAndTruncatesTowardZero) { EXPECT_EQ(pcm16_from_float(GetParam().in), GetParam().out); }

// Both signs scale by 32767, so full negative gives -32767 and not -32768.
INSTANTIATE_TEST_SUITE_P(
    Samples, Pcm16,
    ::testing::Values(PcmCase{"Zero", 0.f, 0}, PcmCase{"FullPositive", 1.f, 32767}, PcmCase{"FullNegative", -1.f, -32767},
                      PcmCase{"OverRange", 3.5f, 32767}, PcmCase{"UnderRange", -2.f, -32767},
                      // 0.5 * 32767 = 16383.5: rounding would give 16384, truncation 16383.
                      PcmCase{"HalfTruncatesDown", 0.5f, 16383}, PcmCase{"NegativeHalfTruncatesUp", -0.5f, -16383},
                      // Just below one step: truncates to 0, never to -1.
                      PcmCase{"TinyNegative", -0.00003f, 0}, PcmCase{"OneStep", 1.f / 32767.f, 1},
                      PcmCase{"PositiveInfinity", std::numeric_limits<float>::infinity(), 32767},
                      PcmCase{"NaNIsSilence", std::numeric_limits<float>::quiet_NaN(), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WavFile, WritesStereo16BitPcmWithExactSamplesAndFinishedHeader) {
    testing::ScratchDir dir;
    const std::string path = dir.sub("a.wav");
    WavFile f;
    ASSERT_EQ(f.create_new(path, 44100), "");
    // Longer than the internal conversion chunk, so chunk seams are covered too.
    std::vector<float> frames(2 * 3000);
    // The amplitude of 1.2 goes beyond full scale, so clamping is exercised inside a real file
    // too. The index runs over interleaved samples, 6000 for 3000 frames.
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = std::sin(0.01f * static_cast<float>(i)) * 1.2f;
    ASSERT_TRUE(f.write_frames(frames.data(), 3000));
    ASSERT_TRUE(f.write_silence(5));
    // The file must be closed before it is read back, since the reader compares the size in the
    // header with the real one.
    ASSERT_TRUE(f.close());

    auto w = testing::read_wav16(path);
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(w->format, 1);
    EXPECT_EQ(w->channels, 2);
    EXPECT_EQ(w->rate, 44100u);
    EXPECT_EQ(w->bits, 16);
    ASSERT_EQ(w->frames(), 3005u);
    for (std::size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(w->samples[i], pcm16_from_float(frames[i])) << i;
    for (std::size_t i = frames.size(); i < w->samples.size(); ++i) EXPECT_EQ(w->samples[i], 0);
}

TEST(WavFile, NeverReplacesAnExistingFile) {
    testing::ScratchDir dir;
    const std::string path = dir.sub("taken.wav");
    { std::FILE* f = std::fopen(path.c_str(), "w"); std::fputs("keep me", f); std::fclose(f); }
    WavFile w;
    bool exists = false;
    // An empty text means success, so any text here is a refusal. The flag tells an occupied name
    // apart from other failures.
    EXPECT_NE(w.create_new(path, 48000, &exists), "");
    EXPECT_TRUE(exists);
    EXPECT_FALSE(w.is_open());
    // The 7 bytes of "keep me" are still there, so the file was not truncated on the way to the
    // refusal.
    EXPECT_EQ(std::filesystem::file_size(path), 7u);
}

}  // namespace
}  // namespace tessaphon::record
