/*
 * Checks how a stream configuration is chosen from a device's reported capabilities, and when a
 * microphone rate mismatch is worth a warning. Capabilities are built by hand, so no audio
 * hardware is opened. The choosing functions return either a StreamConfig or an error text, and
 * the tests check which one they hold before or while reading it.
 */
#include "audio_io/config.h"

#include <gtest/gtest.h>

namespace tessaphon::audio_io {
namespace {

// One device and its expected outcome. The rate is compared only when channels is nonzero, the
// error only when it is 0.
struct OutCase {
    const char* name;
    DeviceCaps caps;
    unsigned channels;  // 0: an error is expected
    unsigned rate;
    const char* error;
};

class ChooseOutput : public ::testing::TestWithParam<OutCase> {};

TEST_P(ChooseOutput, PicksConfigurationOrExplains) {
    const OutCase& c = GetParam();
    auto r = choose_output(c.caps);
    if (c.channels == 0) {
        ASSERT_TRUE(std::holds_alternative<std::string>(r));
        EXPECT_EQ(std::get<std::string>(r), c.error);
    } else {
        // The streamed text is evaluated only when the assertion fails, which is when the variant
        // holds the error string.
        ASSERT_TRUE(std::holds_alternative<StreamConfig>(r)) << std::get<std::string>(r);
        EXPECT_EQ(std::get<StreamConfig>(r).channels, c.channels);
        EXPECT_EQ(std::get<StreamConfig>(r).rate, c.rate);
    }
}

// The six-channel rows show the main distinction: with 48000 on offer the device opens as stereo,
// but with only 44100 it keeps its default rate and all 6 channels.
INSTANTIATE_TEST_SUITE_P(
    Devices, ChooseOutput,
    ::testing::Values(
        OutCase{"StereoFloatOffering48kRunsAt48kDespite44kDefault", {true, 2, {44100, 48000}, 44100, kFmtF32 | kFmtI16}, 2, 48000, ""},
        OutCase{"SixChannelDeviceStillOpensStereoAt48k", {true, 6, {48000}, 48000, kFmtF32}, 2, 48000, ""},
        OutCase{"No48kUsesDefaultRateAndChannels", {true, 6, {44100}, 44100, kFmtF32}, 6, 44100, ""},
        OutCase{"MonoDeviceUsesDefault", {true, 1, {48000}, 48000, kFmtF32}, 1, 48000, ""},
        OutCase{"IntegerOnlyDevice", {true, 2, {48000}, 48000, kFmtI16 | kFmtI32}, 0, 0, "unsupported output sample format i32 (need f32)"},
        OutCase{"ZeroChannels", {true, 0, {44100}, 44100, kFmtF32}, 0, 0, "output device reports zero channels"},
        OutCase{"UnprobedDevice", {false, 2, {}, 0, 0}, 0, 0, "default output config: the device reports no usable configuration"}),
    [](const auto& info) { return std::string(info.param.name); });

// Channels are capped at two, so 8 become 2 while a mono device stays at 1. A missing engine rate
// is no error: the device's 44100 is used instead.
TEST(ChooseInput, WholeStereoPairAtEngineRateElseDefault) {
    // A stereo microphone opens both channels (one alone would capture only the left).
    auto exact = choose_input(DeviceCaps{true, 2, {44100, 48000}, 44100, kFmtF32}, 48000.0);
    ASSERT_TRUE(std::holds_alternative<StreamConfig>(exact));
    EXPECT_EQ(std::get<StreamConfig>(exact).channels, 2u);
    EXPECT_EQ(std::get<StreamConfig>(exact).rate, 48000u);
    EXPECT_EQ(std::get<StreamConfig>(choose_input(DeviceCaps{true, 1, {48000}, 48000, kFmtF32}, 48000.0)).channels, 1u);
    EXPECT_EQ(std::get<StreamConfig>(choose_input(DeviceCaps{true, 8, {48000}, 48000, kFmtF32}, 48000.0)).channels, 2u);

    auto other_rate = choose_input(DeviceCaps{true, 2, {44100}, 44100, kFmtF32}, 48000.0);
    ASSERT_TRUE(std::holds_alternative<StreamConfig>(other_rate));
    EXPECT_EQ(std::get<StreamConfig>(other_rate).channels, 2u);
    EXPECT_EQ(std::get<StreamConfig>(other_rate).rate, 44100u);
}

TEST(ChooseInput, ErrorsCarryTheirPrefixes) {
    EXPECT_EQ(std::get<std::string>(choose_input(DeviceCaps{true, 0, {48000}, 48000, kFmtF32}, 48000.0)), "no microphone found");
    EXPECT_EQ(std::get<std::string>(choose_input(DeviceCaps{true, 2, {44100}, 44100, kFmtI16}, 48000.0)),
              "unsupported input sample format i16");
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // rest of the message free.
    EXPECT_EQ(std::get<std::string>(choose_input(DeviceCaps{false, 2, {}, 0, 0}, 48000.0)).rfind("default input config: ", 0), 0u);
}

// A difference of 0.4 Hz stays quiet and one of 3900 Hz warns. The exact half-hertz boundary is
// not tested.
TEST(MicRateWarning, OnlyBeyondHalfAHertz) {
    EXPECT_EQ(mic_rate_warning(44100, 48000), "mic rate 44100 != engine rate 48000 (no resampling)");
    EXPECT_EQ(mic_rate_warning(48000.4, 48000), "");
    EXPECT_EQ(mic_rate_warning(48000, 48000), "");
}

}  // namespace
}  // namespace tessaphon::audio_io
