// The installed bundle as the LV2 tools and a real host see it: lv2ls and lv2info list it,
// lv2bench runs it, and jalv plays it on a private JACK server with MIDI from a JACK port.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <RtMidi.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/child_process.h"
#include "e2e/pitch.h"
#include "lv2/lv2_ids.h"
#include "lv2_host.h"
#include "record/scratch_dir.h"
#include "support/jack_server.h"

namespace tessaphon::testing {
namespace {

using namespace std::chrono_literals;

const std::string kUri(lv2::kPluginUri);

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs a tool against the installed bundle; its exit code and what it printed.
std::pair<int, std::string> run_tool(const std::vector<std::string>& argv, const ScratchDir& dir) {
    test::installed_lv2_dir();  // LV2_PATH now names the scratch prefix
    const std::string out = dir.sub("tool.txt");
    const int code = run_to_end(argv, environment_with({}), 120000ms, out);
    return {code, read_file(out)};
}

TEST(Lv2Tools, Lv2lsAndLv2infoListThePluginAndItsPresets) {
    ScratchDir dir;
    const auto [ls_code, ls] = run_tool({"lv2ls"}, dir);
    EXPECT_EQ(ls_code, 0);
    EXPECT_NE(ls.find(kUri), std::string::npos) << ls;
    const auto [info_code, info] = run_tool({"lv2info", kUri}, dir);
    EXPECT_EQ(info_code, 0);
    EXPECT_NE(info.find(test::installed_lv2_dir() + "/tessaphon.lv2/tessaphon.so"), std::string::npos) << "not the installed copy";
    for (const char* want : {"Instrument Plugin", "Symbol:      cutoff", "Symbol:      seqGate", "Acid Line", "Init Patch",
                             "http://lv2plug.in/ns/ext/state#interface", "http://lv2plug.in/ns/ext/worker#interface"})
        EXPECT_NE(info.find(want), std::string::npos) << want;
}

TEST(Lv2Tools, Lv2benchRunsThePlugin) {
    ScratchDir dir;
    const auto [code, out] = run_tool({"lv2bench", "-b", "512", "-n", "96000", kUri}, dir);
    EXPECT_EQ(code, 0) << out;
    // One line per plugin run: the time it took, then the URI.
    EXPECT_NE(out.find(kUri), std::string::npos) << out;
}

std::vector<float> read_left(const std::string& path, int& rate) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) return {};
    std::vector<float> frames(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(f, frames.data(), info.frames);
    sf_close(f);
    rate = info.samplerate;
    std::vector<float> left;
    for (std::size_t i = 0; i < frames.size(); i += static_cast<std::size_t>(info.channels)) left.push_back(frames[i]);
    return left;
}

TEST(Lv2Jalv, PlaysANoteFromAJackMidiPortOnTheDummyServer) {
    if (!JackServer::available() || !program_exists("jalv") || !program_exists("jack_rec")) GTEST_SKIP() << "jackd, jalv or jack_rec missing";
    test::installed_lv2_dir();
    ScratchDir dir;
    JackServer jack(dir.path());
    ASSERT_EQ(jack.start(), "");
    setenv("JACK_DEFAULT_SERVER", jack.name().c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);

    // jalv with the second operator silent, so the note is a plain sine.
    ChildProcess jalv;
    ChildProcess::Options o;
    o.env = jack.client_env();
    o.pipe_stdin = true;  // its console stays open
    o.stdout_file = dir.sub("jalv.out");
    o.stderr_file = dir.sub("jalv.err");
    ASSERT_EQ(jalv.start({"jalv", "-x", "-n", "tessaphon-lv2", "-c", "lvl2=0", "-c", "verbMix=0", kUri}, o), "");
    const bool up = wait_until(
        [&] {
            run_to_end({"jack_lsp"}, jack.client_env(), 3000ms, dir.sub("ports.txt"));
            return read_file(dir.sub("ports.txt")).find("tessaphon-lv2:out_l") != std::string::npos;
        },
        20000ms);
    ASSERT_TRUE(up) << read_file(dir.sub("jalv.err")) << read_file(dir.sub("jalv.out"));
    const std::string ports = read_file(dir.sub("ports.txt"));
    EXPECT_NE(ports.find("tessaphon-lv2:out_r"), std::string::npos) << ports;
    EXPECT_NE(ports.find("tessaphon-lv2:control"), std::string::npos) << ports;

    auto keys = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "lv2-keys");
    keys->openVirtualPort("keys-out");
    ASSERT_EQ(run_to_end({"jack_connect", "lv2-keys:keys-out", "tessaphon-lv2:control"}, jack.client_env(), 5000ms), 0);
    std::this_thread::sleep_for(200ms);

    // A note sent while the host is still settling in can fall between its cycles on a loaded
    // machine; a player would press the key again, and so does the test, at most three times.
    const std::string wav = dir.sub("jalv.wav");
    std::vector<float> left;
    int rate = 0;
    double rms = 0.0;
    for (int attempt = 0; attempt < 3 && rms <= 0.01; ++attempt) {
        std::vector<unsigned char> on = {0x90, 69, 110};
        keys->sendMessage(&on);
        ASSERT_EQ(run_to_end({"jack_rec", "-f", wav, "-d", "2", "tessaphon-lv2:out_l", "tessaphon-lv2:out_r"}, jack.client_env(), 20000ms), 0);
        std::vector<unsigned char> off = {0x80, 69, 0};
        keys->sendMessage(&off);
        left = read_left(wav, rate);
        ASSERT_EQ(rate, 48000);
        ASSERT_GE(left.size(), 48000u);
        const std::size_t mid = left.size() / 2;
        double sum = 0.0;
        for (std::size_t i = mid; i < mid + 8192; ++i) sum += static_cast<double>(left[i]) * left[i];
        rms = std::sqrt(sum / 8192.0);
        std::this_thread::sleep_for(300ms);  // the release ends before the next press
    }
    EXPECT_TRUE(jalv.running()) << read_file(dir.sub("jalv.err"));
    keys.reset();
    jalv.stop();
    jack.stop();
    unsetenv("JACK_DEFAULT_SERVER");

    EXPECT_GT(rms, 0.01) << "the note did not reach JACK\njalv: " << read_file(dir.sub("jalv.err")) << read_file(dir.sub("jalv.out"))
                         << "\njackd: " << read_file(dir.path() + "/jackd.log");
    const std::size_t mid = left.size() / 2;
    EXPECT_NEAR(estimate_pitch(std::span<const float>(left.data() + mid, 8192), 48000.0), 440.0, 440.0 * 0.005);
}

}  // namespace
}  // namespace tessaphon::testing
