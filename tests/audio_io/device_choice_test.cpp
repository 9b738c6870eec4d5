// Choosing devices by index or name, the program's audio options and the remembered choice.
#include "audio_io/device_choice.h"

#include <gtest/gtest.h>

#include "audio_io/app_args.h"
#include "audio_io/config.h"
#include "audio_io/device_settings.h"

namespace tessaphon::audio_io {
namespace {

// An ALSA-like list: an output-only card, a duplex default, an input-only microphone, and two
// names sharing a part.
const std::vector<DeviceEntry> kDevices = {
    {0, "hw:HDA Intel PCH,0", 2, 0, false, false},
    {1, "default", 32, 32, true, true},
    {2, "USB Mic", 0, 1, false, false},
    {3, "USB Audio CODEC", 2, 2, false, false},
    {4, "Probe failed", 0, 0, false, false},
};

// One request against kDevices. The wanted device is text in every case, because an index and a
// name arrive through the same argument.
struct SelectCase {
    const char* name;
    const char* want;
    Direction dir;
    int index;            // -1: an error is expected
    const char* message;  // part of the error
};

class SelectDevice : public ::testing::TestWithParam<SelectCase> {};

// Errors are matched by a part of their text, so a row can check the device list or just the
// opening words. Successful rows compare the returned index.
TEST_P(SelectDevice, ByIndexOrNameOrExplains) {
    const SelectCase& c = GetParam();
    auto r = select_device(kDevices, c.want, c.dir, "ALSA");
    if (c.index < 0) {
        // The value streamed here is read only on failure, when the variant holds an index, so
        // std::get cannot throw.
        ASSERT_TRUE(std::holds_alternative<std::string>(r)) << std::get<unsigned>(r);
        EXPECT_NE(std::get<std::string>(r).find(c.message), std::string::npos) << std::get<std::string>(r);
    } else {
        ASSERT_TRUE(std::holds_alternative<unsigned>(r)) << std::get<std::string>(r);
        EXPECT_EQ(std::get<unsigned>(r), static_cast<unsigned>(c.index));
    }
}

// Indexes count in the full list, not among the devices that fit the direction. Names are matched
// only among devices with channels that way: "usb" as output leaves just entry 3, since entry 2
// has no outputs, but as input it fits both 2 and 3 and is refused. The twenty-digit index exceeds
// 64 bits and must end as an error instead of wrapping to a valid entry.
INSTANTIATE_TEST_SUITE_P(
    Choices, SelectDevice,
    ::testing::Values(
        SelectCase{"EmptyIsTheFlaggedDefaultOutput", "", Direction::output, 1, ""},
        SelectCase{"EmptyIsTheFlaggedDefaultInput", "", Direction::input, 1, ""},
        SelectCase{"Index", "3", Direction::output, 3, ""},
        SelectCase{"IndexWithoutChannelsThatWay", "2", Direction::output, -1,
                   "no output device \"2\" on ALSA; output devices: 0 \"hw:HDA Intel PCH,0\", 1 \"default\", 3 \"USB Audio CODEC\""},
        SelectCase{"IndexPastTheEnd", "99", Direction::output, -1, "no output device \"99\" on ALSA"},
        SelectCase{"HugeIndex", "99999999999999999999", Direction::output, -1, "no output device"},
        SelectCase{"UnprobedDeviceIsNeverChosen", "4", Direction::input, -1, "input devices: 1 \"default\", 2 \"USB Mic\""},
        SelectCase{"ExactName", "default", Direction::output, 1, ""},
        SelectCase{"UniquePartIgnoringCase", "hda intel", Direction::output, 0, ""},
        SelectCase{"PartCountsOnlyDevicesWithChannelsThatWay", "usb", Direction::output, 3, ""},
        SelectCase{"AmbiguousPart", "usb", Direction::input, -1,
                   "input device \"usb\" matches several devices on ALSA: 2 \"USB Mic\", 3 \"USB Audio CODEC\""},
        SelectCase{"UnknownName", "Scarlett", Direction::output, -1, "no output device \"Scarlett\" on ALSA"}),
    [](const auto& info) { return std::string(info.param.name); });

// "system" is flagged as default for both directions but has no inputs. The input request must
// fail rather than quietly take "Tessaphon", which the message only lists as a possible choice. An
// empty device list must still give a complete message, ending in "none".
TEST(SelectDevice, DefaultIsOnlyTheFlaggedDevice) {
    // As on JACK without capture ports: the default has no inputs, another client has some.
    const std::vector<DeviceEntry> jack = {{0, "system", 2, 0, true, true}, {1, "Tessaphon", 2, 2, false, false}};
    EXPECT_EQ(std::get<unsigned>(select_device(jack, "", Direction::output, "JACK")), 0u);
    EXPECT_EQ(std::get<std::string>(select_device(jack, "", Direction::input, "JACK")),
              "no microphone found on JACK; input devices: 1 \"Tessaphon\"");
    const std::vector<DeviceEntry> none;
    EXPECT_EQ(std::get<std::string>(select_device(none, "", Direction::output, "JACK")),
              "no audio output device on JACK; output devices: none");
}

// An explicit rate is binding: if the device lacks it, the result is an error naming the offered
// rates, not a fallback. Channels follow the usual rule, so six become two and mono stays mono. A
// rate of 0 stands for no request.
TEST(ChooseOutputAtRate, RequestedRateOrTheRatesOnOffer) {
    const DeviceCaps multi{true, 6, {44100, 48000, 96000}, 48000, kFmtF32};
    auto r = choose_output(multi, 96000);
    ASSERT_TRUE(std::holds_alternative<StreamConfig>(r));
    EXPECT_EQ(std::get<StreamConfig>(r).rate, 96000u);
    EXPECT_EQ(std::get<StreamConfig>(r).channels, 2u);
    EXPECT_EQ(std::get<StreamConfig>(choose_output(DeviceCaps{true, 1, {22050}, 22050, kFmtF32}, 22050)).channels, 1u);
    EXPECT_EQ(std::get<std::string>(choose_output(DeviceCaps{true, 2, {48000}, 48000, kFmtF32}, 44100)),
              "the device does not offer 44100 Hz, only 48000 Hz");
    // No request: the usual 48 kHz preference.
    EXPECT_EQ(std::get<StreamConfig>(choose_output(multi, 0)).rate, 48000u);
}

// Lets tests write arguments as a braced list, without a program name in front. The span only
// borrows the list's array, which lives until the end of the calling expression, so it is valid
// throughout the parse.
std::variant<AppArgs, std::string> parse(std::initializer_list<std::string_view> args) {
    return parse_app_args(std::span<const std::string_view>(args.begin(), args.size()));
}

// Mixes the two spellings, value as the next argument and value after an equals sign, within one
// command line, so that consuming a separate value must not disturb the option after it.
TEST(AppArgs, EveryOptionInBothSpellings) {
    auto r = parse({"--audio-api", "jack", "--device=system", "--input-device", "2", "--buffer=256", "--rate", "44100"});
    ASSERT_TRUE(std::holds_alternative<AppArgs>(r)) << std::get<std::string>(r);
    const AppArgs& a = std::get<AppArgs>(r);
    EXPECT_EQ(a.api, Backend::Jack);
    EXPECT_EQ(a.device, "system");
    EXPECT_EQ(a.input_device, "2");
    EXPECT_EQ(a.buffer_frames, 256u);
    EXPECT_EQ(a.rate, 44100u);
    EXPECT_FALSE(a.help || a.version || a.list_devices);
    // Options that pick a device, rate or buffer count as a change, while an empty command line
    // does not.
    EXPECT_TRUE(a.changes_device_choice());

    const AppArgs none = std::get<AppArgs>(parse({}));
    EXPECT_FALSE(none.changes_device_choice());
    const AppArgs flags = std::get<AppArgs>(parse({"--list-devices", "--version", "-h"}));
    EXPECT_TRUE(flags.list_devices && flags.version && flags.help);
}

// An option that is absent and one given as "default" must stay distinguishable after parsing.
// Here the device and rate are reset and the API is replaced, while the input device "USB Mic" and
// the 1024-frame buffer, which were not mentioned, keep their remembered values. With no arguments
// the remembered choice comes back unchanged.
TEST(AppArgs, OptionsOverTheRememberedChoiceAndDefaultForgetsIt) {
    const DeviceChoice remembered{Backend::Pulse, "3", "USB Mic", 1024, 96000};
    const AppArgs some = std::get<AppArgs>(parse({"--device", "default", "--rate=default", "--audio-api", "alsa"}));
    EXPECT_EQ(apply_args(remembered, some), (DeviceChoice{Backend::Alsa, "", "USB Mic", 1024, 0}));
    EXPECT_EQ(apply_args(remembered, std::get<AppArgs>(parse({}))), remembered);
}

// Messages are compared in full, since they are what the user reads. The rows separate cases that
// are easily merged: "--device" with no value differs from "--device=" with an empty one, and
// "256x" must be refused as a whole instead of being read as 256.
TEST(AppArgs, BadArgumentsAreExplained) {
    const std::pair<std::vector<std::string_view>, const char*> cases[] = {
        {{"--audio-api", "coreaudio"}, "unknown audio API \"coreaudio\" (jack, pulse, alsa or default)"},
        {{"--device"}, "option \"--device\" needs a value; see --help"},
        {{"--device="}, "option \"--device\" needs a device index or name"},
        {{"--buffer", "8"}, "--buffer takes a whole number of frames from 16 to 8192, or default"},
        {{"--buffer", "256x"}, "--buffer takes a whole number of frames from 16 to 8192, or default"},
        {{"--rate", "-48000"}, "--rate takes a whole number of hertz from 8000 to 384000, or default"},
        {{"--help=yes"}, "option \"--help\" takes no value"},
        {{"--colour"}, "unknown option \"--colour\"; see --help"},
        {{"song.json"}, "unexpected argument \"song.json\"; see --help"},
    };
    for (const auto& [args, message] : cases) {
        auto r = parse_app_args(args);
        ASSERT_TRUE(std::holds_alternative<std::string>(r)) << message;
        EXPECT_EQ(std::get<std::string>(r), message);
    }
}

// Only checks that each option name occurs somewhere in the text. An option added to the parser
// needs adding to this list too.
TEST(AppArgs, HelpNamesEveryOption) {
    const std::string_view help = app_usage();
    for (const char* opt : {"--list-devices", "--audio-api", "--device", "--input-device", "--buffer", "--rate",
                            "--help", "--version", "settings.json"})
        EXPECT_NE(help.find(opt), std::string_view::npos) << opt;
}

// Covers writing, clearing and reading in turn, on a store shared with settings that have nothing
// to do with audio.
TEST(DeviceSettings, StoreEntriesRoundTripAndUnreadableOnesAreSkipped) {
    // The theme entry must survive every write, and the old rate of 96000 must be replaced by
    // 44100.
    StringStore store = {{"vorel-theme", "dark"}, {"audio-rate", "96000"}};
    // The input name contains a comma and an equals sign to show that such characters come back
    // unchanged.
    const DeviceChoice c{Backend::Jack, "USB Audio CODEC", "hw:1,0=mic", 128, 44100};
    put_device_choice(store, c);
    EXPECT_EQ(device_choice_from(store), c);
    EXPECT_EQ(store.at("vorel-theme"), "dark") << "other entries are left alone";
    EXPECT_EQ(store.at("audio-api"), "jack");

    // Storing the defaults has to erase the entries written above, not merely skip them, or the
    // old choice would return on the next read.
    put_device_choice(store, DeviceChoice{});
    EXPECT_EQ(store, (StringStore{{"vorel-theme", "dark"}})) << "defaults leave no entries behind";

    // Each entry is judged on its own. The unknown API "oss" and the buffer of 3, below the
    // minimum of 16, fall back to their defaults, while the valid rate and input device beside
    // them are still used. The unknown volume entry has no effect.
    const StringStore hand_edited = {{"audio-api", "oss"}, {"audio-buffer", "3"}, {"audio-rate", "48000"},
                                     {"audio-device", ""}, {"audio-input-device", "2"}, {"audio-volume", "11"}};
    EXPECT_EQ(device_choice_from(hand_edited), (DeviceChoice{Backend::Default, "", "2", 0, 48000}));
}

}  // namespace
}  // namespace tessaphon::audio_io
