// MPE, tuning messages, MIDI clock and a JACK restart, sent through a real JACK server (dummy
// driver) to the program's MIDI input and measured in the sound the engine makes.
#include <RtMidi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/child_process.h"
#include "e2e/io_driver_client.h"
#include "record/scratch_dir.h"
#include "support/jack_server.h"

namespace tessaphon::testing {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<unsigned char>;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

double semis(double hz, double ref) { return 12.0 * std::log2(hz / ref); }

class JackExpression : public ::testing::Test {
protected:
    void SetUp() override {
        if (!JackServer::available()) GTEST_SKIP() << "jackd or jack_lsp is not installed";
        jack_ = std::make_unique<JackServer>(dir_.path());
        ASSERT_EQ(jack_->start(), "");
        setenv("JACK_DEFAULT_SERVER", jack_->name().c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
    }
    void TearDown() override {
        keys_.reset();
        driver_.stop();
        jack_.reset();
        unsetenv("JACK_DEFAULT_SERVER");
    }
    // A controller plugged in before the program starts, so start-up connects it.
    void start_with_keys() {
        keys_ = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "e2e-mpe");
        keys_->openVirtualPort("mpe-out");
        ASSERT_EQ(driver_.start(jack_->client_env(), dir_.sub("driver.txt"), "jack"), "ready jack 48000 2")
            << read_file(dir_.sub("driver.txt"));
    }
    void send(Bytes bytes) { keys_->sendMessage(&bytes); }
    double ask_number(const std::string& cmd) {
        std::istringstream in(driver_.ask(cmd));
        std::string word;
        double v = 0;
        in >> word >> v;
        return v;
    }

    ScratchDir dir_;
    std::unique_ptr<JackServer> jack_;
    std::unique_ptr<RtMidiOut> keys_;
    Driver driver_;
};

// 14-bit pitch bend on channel `ch` (0-based) of `semitones` under a range of `range`.
Bytes bend(unsigned ch, double semitones, double range) {
    const int v = std::clamp(static_cast<int>(std::lround(8192.0 + semitones / range * 8192.0)), 0, 16383);
    return {static_cast<unsigned char>(0xE0 | ch), static_cast<unsigned char>(v & 0x7F), static_cast<unsigned char>(v >> 7)};
}
double bend_semitones(const Bytes& b, double range) { return ((b[2] << 7 | b[1]) - 8192) / 8192.0 * range; }

TEST_F(JackExpression, ConfigurationSwitchesMpeOnAndEachChannelBendsItsOwnNote) {
    start_with_keys();
    EXPECT_EQ(driver_.ask("mpe"), "mpe 0");
    // MPE configuration message: RPN 6 on the master channel, a lower zone of 15 members.
    send({0xB0, 101, 0});
    send({0xB0, 100, 6});
    send({0xB0, 6, 15});
    EXPECT_TRUE(wait_until([&] { return driver_.ask("mpe") == "mpe 1"; }, 3000ms)) << "the configuration did not switch MPE on";

    send({0x91, 69, 100});  // channel 2
    EXPECT_NEAR(driver_.wait_for_pitch(440.0, 0.003), 440.0, 440.0 * 0.003);
    const Bytes up = bend(1, 2.0, 48.0);  // member channels bend over 48 semitones
    send(up);
    const double bent = 440.0 * std::exp2(bend_semitones(up, 48.0) / 12.0);
    const double heard = driver_.wait_for_pitch(bent, 0.002);
    EXPECT_NEAR(semis(heard, bent) * 100.0, 0.0, 5.0) << heard << " Hz";
    send({0x81, 69, 0});
    ASSERT_TRUE(wait_until([&] { return driver_.pitch().second < 1e-3; }, 8000ms));

    // The same key on another channel: the first channel's bend stays with the first channel.
    send({0x92, 69, 100});
    EXPECT_NEAR(driver_.wait_for_pitch(440.0, 0.003), 440.0, 440.0 * 0.003);
    std::this_thread::sleep_for(1500ms);  // past the index envelope's strike: the sustained sound
    const double plain = ask_number("bright");
    // Pressure on that channel opens the FM index of its note (the default route): brighter.
    send({0xD2, 127});
    EXPECT_TRUE(wait_until([&] { return ask_number("bright") > plain * 1.15; }, 3000ms))
        << "centroid " << plain << " Hz before pressure, " << ask_number("bright") << " Hz after";
    send({0x82, 69, 0});
}

TEST_F(JackExpression, TuningMessagesRetuneTheKeyThatIsPlaying) {
    start_with_keys();
    send({0x90, 69, 100});
    EXPECT_NEAR(driver_.wait_for_pitch(440.0, 0.003), 440.0, 440.0 * 0.003);
    // Real-time single-note tuning change: key 69 to semitone 69 + 8192/16384 (a quarter tone up).
    send({0xF0, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, 69, 69, 0x40, 0x00, 0xF7});
    const double quarter = 440.0 * std::exp2(0.5 / 12.0);
    const double heard = driver_.wait_for_pitch(quarter, 0.002);
    EXPECT_NEAR(semis(heard, quarter) * 100.0, 0.0, 5.0) << heard << " Hz";
    // Another key keeps its 12-TET pitch.
    send({0x80, 69, 0});
    send({0x90, 64, 100});
    const double e4 = 440.0 * std::exp2(-5.0 / 12.0);
    EXPECT_NEAR(driver_.wait_for_pitch(e4, 0.003), e4, e4 * 0.003);
    send({0x80, 64, 0});
}

TEST_F(JackExpression, ClockTempoAndTransportArrive) {
    start_with_keys();
    send({0xFA});
    // 132 BPM: 24 clocks a beat, for two seconds.
    const auto tick = std::chrono::duration<double>(60.0 / (132.0 * 24.0));
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 24 * 4; ++i) {
        std::this_thread::sleep_until(t0 + std::chrono::duration_cast<std::chrono::steady_clock::duration>(tick * i));
        send({0xF8});
    }
    send({0xFC});
    std::this_thread::sleep_for(100ms);
    std::istringstream in(driver_.ask("clock"));
    std::string word, moves;
    double bpm = 0;
    in >> word >> bpm >> moves;
    EXPECT_NEAR(bpm, 132.0, 2.0);
    EXPECT_EQ(moves, "SP");
}

TEST_F(JackExpression, InputsComeBackAfterTheServerRestarts) {
    start_with_keys();
    EXPECT_EQ(driver_.ask("revive").rfind("revive 0 1 1", 0), 0u) << "a healthy server was taken for a restarted one";
    // The server goes away with our controller's client in it: that client is left behind, as
    // closing it would crash inside the JACK library.
    (void)keys_.release();
    jack_->stop();
    EXPECT_EQ(driver_.ask("revive").rfind("revive 0", 0), 0u);
    ASSERT_EQ(jack_->start(), "");
    const std::string revived = driver_.ask("revive");
    EXPECT_EQ(revived.rfind("revive 1 0 1", 0), 0u) << revived;
    EXPECT_EQ(driver_.ask("reconnect"), "reconnect ok 48000");

    // A patchbay routes into the new "vorel-in", and a note plays.
    keys_ = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "e2e-patchbay");
    int port = -1;
    for (unsigned i = 0; i < keys_->getPortCount(); ++i)
        if (keys_->getPortName(i).find("vorel-in") != std::string::npos) port = static_cast<int>(i);
    ASSERT_GE(port, 0) << "no vorel-in port after the restart";
    keys_->openPort(static_cast<unsigned>(port), "patch");
    std::this_thread::sleep_for(200ms);
    send({0x90, 69, 100});
    EXPECT_NEAR(driver_.wait_for_pitch(440.0, 0.005, 8000ms), 440.0, 440.0 * 0.005);
    send({0x80, 69, 0});
}

}  // namespace
}  // namespace tessaphon::testing
