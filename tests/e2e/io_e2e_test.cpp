// The audio and MIDI side against real sound servers started by the tests themselves.
#include <RtMidi.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/child_process.h"
#include "e2e/io_driver_client.h"
#include "e2e/pitch.h"
#include "record/scratch_dir.h"
#include "record/wav_read.h"
#include "support/jack_server.h"
#include "support/pulse_server.h"
#include "support/xvfb_server.h"

namespace tessaphon::testing {
namespace {

using namespace std::chrono_literals;

// Every note these tests play is MIDI key 69, which equal temperament puts at 440 Hz. Tolerances
// are fractions of it: 0.005 allows 2.2 Hz, about 9 cents, while the next semitone is some 26 Hz
// away.
constexpr double kA4 = 440.0;

// A file that cannot be opened yields an empty string rather than an error, so a caller notices it
// through a failed search or size check. Binary mode matters because raw audio samples are read
// through here as well as text.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}


TEST(StartUp, WithoutAnySoundServerFailsWithTheAudioDeviceMessage) {
    if (!XvfbServer::available()) GTEST_SKIP() << "Xvfb is not installed";
    ScratchDir dir;
    XvfbServer x;
    ASSERT_EQ(x.start(dir.sub("xvfb.log")), "");
    { std::ofstream(dir.sub("empty-alsa.conf")) << "\n"; }  // no ALSA devices either, even on a desktop
    // Each route to a sound server is closed separately: the PulseAudio socket path lies in the
    // fresh scratch directory where nothing listens, the process id keeps the JACK name from
    // matching a running server, and JACK_NO_START_SERVER stops the JACK library from launching
    // one. HOME and XDG_RUNTIME_DIR move too, so the user's own configuration and sockets are not
    // found.
    const auto env = environment_with({{"PULSE_SERVER", "unix:" + dir.sub("no-pulse-here")},
                                       {"JACK_DEFAULT_SERVER", "tessaphon-none-" + std::to_string(getpid())},
                                       {"JACK_NO_START_SERVER", "1"},
                                       {"XDG_RUNTIME_DIR", dir.path()},
                                       {"HOME", dir.path()},
                                       {"ALSA_CONFIG_PATH", dir.sub("empty-alsa.conf")},
                                       {"DISPLAY", x.display()}});
    ChildProcess app;
    ChildProcess::Options o;
    o.env = env;
    o.pipe_stdin = true;  // kept open: only a failed start can end the program here
    o.stderr_file = dir.sub("stderr.txt");
    ASSERT_EQ(app.start({TESSAPHON_APP}, o), "");
    auto code = app.wait_exit(15000ms);
    ASSERT_TRUE(code.has_value()) << "the program kept running without a sound server";
    EXPECT_NE(*code, 0);
    EXPECT_NE(read_file(dir.sub("stderr.txt")).find("audio device"), std::string::npos) << read_file(dir.sub("stderr.txt"));
    // ... and what to try.
    EXPECT_NE(read_file(dir.sub("stderr.txt")).find("check that the sound server is running"), std::string::npos)
        << read_file(dir.sub("stderr.txt"));
}

TEST(PulseAudio, ProgramStartsNamedStreamAndEndsCleanlyWhenAskedTo) {
    if (!PulseServer::available()) GTEST_SKIP() << "pulseaudio, pactl or parec is not installed";
    if (!XvfbServer::available()) GTEST_SKIP() << "Xvfb is not installed";
    ScratchDir dir;
    PulseServer pulse(dir.path());
    ASSERT_EQ(pulse.start(), "");
    XvfbServer x;
    ASSERT_EQ(x.start(dir.sub("xvfb.log")), "");
    ChildProcess app;
    ChildProcess::Options o;
    o.env = pulse.client_env();
    o.env.push_back("DISPLAY=" + x.display());
    o.env.push_back("XDG_CONFIG_HOME=" + dir.sub("config"));
    o.pipe_stdin = true;
    o.stderr_file = dir.sub("app.txt");
    ASSERT_EQ(app.start({TESSAPHON_APP}, o), "");
    std::string inputs;
    // Each attempt runs pactl again and overwrites the listing, because the stream appears some
    // time after the process starts. The last listing stays in `inputs`, where the format check
    // and the failure messages use it.
    const bool listed = wait_until(
        [&] {
            run_to_end({"pactl", "list", "sink-inputs"}, pulse.client_env(), 5000ms, dir.sub("inputs.txt"));
            inputs = read_file(dir.sub("inputs.txt"));
            return inputs.find("Tessaphon") != std::string::npos;
        },
        8000ms);
    EXPECT_TRUE(listed) << inputs << read_file(dir.sub("app.txt"));
    EXPECT_NE(inputs.find("float32le 2ch 48000Hz"), std::string::npos) << inputs;
    kill(app.pid(), SIGTERM);
    auto code = app.wait_exit(8000ms);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0) << read_file(dir.sub("app.txt"));
}

TEST(PulseAudio, NoteReachesTheDefaultSinkAtItsPitch) {
    if (!PulseServer::available()) GTEST_SKIP() << "pulseaudio, pactl or parec is not installed";
    ScratchDir dir;
    PulseServer pulse(dir.path());
    ASSERT_EQ(pulse.start(), "");
    Driver driver;
    const std::string ready = driver.start(pulse.client_env(), dir.sub("driver.txt"));
    // The recording and the pitch estimate below assume 48000 Hz and two channels, so any other
    // answer ends the test here.
    ASSERT_EQ(ready, "ready pulse 48000 2") << read_file(dir.sub("driver.txt"));
    // No sequencer device and no JACK server here: the MIDI side says so instead of waiting for a device.
    const std::string midi = driver.ask("midi");
    EXPECT_EQ(midi, "midi 0 0 No MIDI: no ALSA sequencer or JACK server found") << midi;

    // The key stays down until the recorder has stopped, so the capture holds a sustained note and
    // not its release.
    driver.tell("down 69 1");
    std::this_thread::sleep_for(300ms);  // past the attack
    ChildProcess rec;
    ChildProcess::Options o;
    o.env = pulse.client_env();
    o.stdout_file = dir.sub("monitor.raw");
    ASSERT_EQ(rec.start({"parec", "-d", "ci.monitor", "--raw", "--format=s16le", "--rate=48000", "--channels=2"}, o), "");
    // Half a second of held note is plenty; a loaded machine may need longer to deliver it.
    const std::string raw_path = dir.sub("monitor.raw");
    // One frame is two 16-bit samples, 4 bytes, so 24000 * 4 = 96000 bytes are half a second. The
    // file may not exist yet: the error_code overload keeps that from throwing, but it then
    // returns the largest possible size, which would pass the comparison without the `!ec` test
    // after it. A timeout is not checked here; the frame count below decides.
    wait_until([&] { std::error_code ec; return std::filesystem::file_size(raw_path, ec) >= 24000u * 4 && !ec; }, 8000ms);
    rec.stop();
    driver.tell("up 69");
    driver.stop();

    const std::string raw = read_file(dir.sub("monitor.raw"));
    // Integer division drops a partial frame left at the end when the recorder was stopped in the
    // middle of a write.
    const std::size_t frames = raw.size() / 4;
    ASSERT_GT(frames, 24000u) << "too little audio recorded from the monitor";
    std::vector<float> left(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        std::int16_t s;
        // The left sample is the first two bytes of each frame. Copying them avoids reading a
        // 16-bit value through a char pointer that may not be suitably aligned; dividing by 32768
        // then maps the range to -1 up to just under 1.
        std::memcpy(&s, raw.data() + 4 * i, 2);
        left[i] = static_cast<float>(s) / 32768.0f;
    }
    // The loudest 8192-frame stretch is the held note.
    constexpr std::size_t kWin = 8192;
    std::size_t best = 0;
    double best_rms = 0;
    // Windows overlap by half, so a note that starts inside one window fills more of the next.
    // With 24001 frames the starts are 0, 4096, 8192 and 12288; a window at 16384 would run past
    // the end.
    for (std::size_t at = 0; at + kWin <= frames; at += kWin / 2) {
        const double r = rms(std::span<const float>(left.data() + at, kWin));
        // The comma makes both assignments depend on the condition. With complete silence nothing
        // exceeds 0, so best_rms stays 0 and the check below fails before any pitch is estimated.
        if (r > best_rms) best_rms = r, best = at;
    }
    ASSERT_GT(best_rms, 0.01) << "the note did not reach the sink";
    EXPECT_NEAR(estimate_pitch(std::span<const float>(left.data() + best, kWin), 48000.0), kA4, kA4 * 0.005);
}

// MIDI arrives over JACK: a virtual output in this test process stands in for a keyboard.
class JackMidi : public ::testing::Test {
protected:
    // A skip or a fatal failure here keeps the test body from running, but TearDown still runs;
    // resetting pointers that were not filled in does nothing.
    void SetUp() override {
        if (!JackServer::available()) GTEST_SKIP() << "jackd or jack_lsp is not installed";
        jack_ = std::make_unique<JackServer>(dir_.path());
        ASSERT_EQ(jack_->start(), "");
        // RtMidi in this process must reach the same private server.
        setenv("JACK_DEFAULT_SERVER", jack_->name().c_str(), 1);
        // Both variables must be set before a test creates its RtMidiOut, since the JACK library
        // looks at them when a client opens.
        setenv("JACK_NO_START_SERVER", "1", 1);
    }
    void TearDown() override {
        // The MIDI client has to close while its server is still running, so this reset comes
        // before the server's.
        keys_.reset();
        jack_.reset();
        unsetenv("JACK_DEFAULT_SERVER");
    }
    // RtMidi takes a pointer to a vector, so the by-value parameter gives a braced list an object
    // to point at. The test must have created `keys_` first; SetUp leaves it null.
    void send(std::vector<unsigned char> bytes) { keys_->sendMessage(&bytes); }

    // Declared first and so destroyed last: the directory outlives the server that was given its
    // path.
    ScratchDir dir_;
    std::unique_ptr<JackServer> jack_;
    std::unique_ptr<RtMidiOut> keys_;
};

TEST_F(JackMidi, NotesAndBendFromAConnectedPortReachTheEngine) {
    keys_ = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "e2e-keys");
    keys_->openVirtualPort("keys-out");  // exists before start-up, so start-up connects it
    Driver driver;
    ASSERT_EQ(driver.start(jack_->client_env(), dir_.sub("driver.txt")), "ready jack 48000 2") << read_file(dir_.sub("driver.txt"));
    const std::string midi = driver.ask("midi");
    // rfind with position 0 is a prefix test; the port names that follow are left open.
    EXPECT_EQ(midi.rfind("midi 1 1 1 input(s): ", 0), 0u) << midi;

    send({0x90, 69, 100});
    EXPECT_NEAR(driver.wait_for_pitch(kA4, 0.005), kA4, kA4 * 0.005);
    send({0xE3, 0x7F, 0x7F});  // full bend up on another channel: +2 * 8191/8192 semitones
    const double up = kA4 * std::pow(2.0, 2.0 * 8191.0 / 8192.0 / 12.0);
    EXPECT_NEAR(driver.wait_for_pitch(up, 0.004), up, up * 0.004);
    // The data bytes are low then high: 0x40 * 128 + 0 = 8192, the centre. It comes on channel 1
    // while the bend came on channel 4, and the note must still return to 440 Hz, so here one bend
    // applies across channels.
    send({0xE0, 0x00, 0x40});
    EXPECT_NEAR(driver.wait_for_pitch(kA4, 0.004), kA4, kA4 * 0.004);
    send({0x80, 69, 0});
    // The release takes time to fade, so the level, the second value of the pair, is polled until
    // it falls below 0.001.
    const bool silent = wait_until([&] { return driver.pitch().second < 1e-3; }, 8000ms);
    EXPECT_TRUE(silent) << "note-off did not release the voice";

    keys_.reset();  // the keyboard is unplugged
    EXPECT_EQ(driver.ask("rescan"), "midi 0 1 MIDI on, plug in a device");
    driver.stop();
}

TEST_F(JackMidi, VirtualInputTakesRoutedMessagesWhenNoPortWasThere) {
    Driver driver;
    ASSERT_EQ(driver.start(jack_->client_env(), dir_.sub("driver.txt")), "ready jack 48000 2") << read_file(dir_.sub("driver.txt"));
    EXPECT_EQ(driver.ask("midi"), "midi 0 1 MIDI on, plug in a device");
    run_to_end({"jack_lsp"}, jack_->client_env(), 5000ms, dir_.sub("ports.txt"));
    const std::string ports = read_file(dir_.sub("ports.txt"));
    // jack_lsp prints ports as client:port, so the colon ties the match to a client name.
    EXPECT_NE(ports.find("Tessaphon:"), std::string::npos) << "the audio client is not named Tessaphon:\n" << ports;

    // Route into the program's "vorel-in" the way a patchbay would.
    keys_ = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "e2e-patchbay");
    int port = -1;
    for (unsigned i = 0; i < keys_->getPortCount(); ++i)
        if (keys_->getPortName(i).find("vorel-in") != std::string::npos) port = static_cast<int>(i);
    // Stops before the cast below could turn -1 into a huge port index.
    ASSERT_GE(port, 0) << "no vorel-in port visible";
    keys_->openPort(static_cast<unsigned>(port), "patch");
    std::this_thread::sleep_for(200ms);  // let the connection settle

    // Status 0x9A is a note-on on channel 11, showing that the input is not limited to the first
    // channel.
    send({0x9A, 69, 127});
    EXPECT_NEAR(driver.wait_for_pitch(kA4, 0.005), kA4, kA4 * 0.005);
    send({0x9A, 69, 0});  // velocity 0 releases
    EXPECT_TRUE(wait_until([&] { return driver.pitch().second < 1e-3; }, 8000ms));
    driver.stop();
}

// Output frames travel from the engine through the recorder rings and the writer thread into
// real WAV files under HOME/Music/vorel.
TEST_F(JackMidi, RecordingAndBounceWriteTheHeardNoteToWavFiles) {
    // The inherited HOME is removed before the new one is added, because with two entries a lookup
    // would normally find the first. Matching up to the equals sign leaves longer names that begin
    // with HOME alone.
    std::vector<std::string> env;
    for (const std::string& e : jack_->client_env())
        if (e.rfind("HOME=", 0) != 0) env.push_back(e);
    env.push_back("HOME=" + dir_.path());
    Driver driver;
    ASSERT_EQ(driver.start(env, dir_.sub("driver.txt")), "ready jack 48000 2") << read_file(dir_.sub("driver.txt"));
    driver.tell("down 69 1");
    // Recording starts once the note is heard, so the attack does not end up in the take.
    ASSERT_NEAR(driver.wait_for_pitch(kA4, 0.005), kA4, kA4 * 0.005);

    driver.tell("record on");
    std::this_thread::sleep_for(500ms);
    driver.tell("record off");
    std::istringstream rec(driver.ask("result rec"));
    std::string word, path;
    std::uint64_t frames = 0;
    rec >> word >> path >> frames;
    ASSERT_EQ(word, "rec");
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(dir_.sub("Music/vorel")));
    // 12000 frames are a quarter of a second, half of the time slept, which leaves room for delays
    // in starting and stopping.
    EXPECT_GT(frames, 12000u);
    auto wav = read_wav16(path);
    ASSERT_TRUE(wav.has_value()) << path;
    EXPECT_EQ(wav->channels, 2);
    EXPECT_EQ(wav->rate, 48000u);
    EXPECT_EQ(wav->bits, 16);
    ASSERT_EQ(wav->frames(), frames);
    std::vector<float> left(wav->frames());
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = wav->samples[2 * i] / 32767.0f;
    // Centres the 8192-frame window, away from both ends of the take: 24000 frames give a start of
    // 12000 - 4096 = 7904.
    const std::size_t mid = left.size() / 2 - 4096;
    EXPECT_NEAR(estimate_pitch(std::span<const float>(left.data() + mid, 8192), 48000.0), kA4, kA4 * 0.005);

    // One bar at the default 120 BPM: exactly 4 beats of 0.5 s.
    driver.tell("bounce 1");
    std::istringstream bounce(driver.ask("result bounce"));
    std::uint32_t bars = 0;
    bounce >> word >> path >> frames >> bars;
    ASSERT_EQ(word, "bounce");
    // 4 beats * 0.5 s * 48000 = 96000. The comparison is exact because a loop even one frame off
    // would drift when repeated.
    EXPECT_EQ(frames, 96000u);
    EXPECT_EQ(bars, 1u);
    EXPECT_NE(std::filesystem::path(path).filename().string().find("vorel-loop-"), std::string::npos) << path;
    auto loop = read_wav16(path);
    ASSERT_TRUE(loop.has_value()) << path;
    EXPECT_EQ(loop->frames(), 96000u);
    std::vector<float> loop_left(loop->frames());
    for (std::size_t i = 0; i < loop_left.size(); ++i) loop_left[i] = loop->samples[2 * i] / 32767.0f;
    // The key pressed before the recording has not been released, so the loop must contain sound.
    EXPECT_GT(rms(loop_left), 0.01) << "the held note is missing from the loop";
    driver.stop();
}

TEST(Microphone, OpensOnceAndStaysOpenOnTheDefaultSource) {
    if (!PulseServer::available()) GTEST_SKIP() << "pulseaudio, pactl or parec is not installed";
    ScratchDir dir;
    PulseServer pulse(dir.path());
    ASSERT_EQ(pulse.start(), "");
    Driver driver;
    ASSERT_EQ(driver.start(pulse.client_env(), dir.sub("driver.txt")), "ready pulse 48000 2");
    EXPECT_EQ(driver.ask("mic"), "mic 1") << read_file(dir.sub("driver.txt"));  // the sink's monitor is the default source
    // Asking again must give the same answer without opening a second stream, which the count
    // below confirms.
    EXPECT_EQ(driver.ask("mic"), "mic 1");
    std::string inputs;
    run_to_end({"pactl", "list", "source-outputs"}, pulse.client_env(), 5000ms, dir.sub("outputs.txt"));
    inputs = read_file(dir.sub("outputs.txt"));
    std::size_t streams = 0;
    // Counts the heading pactl prints for each stream; searching from `at + 1` moves past the
    // match just found.
    for (std::size_t at = inputs.find("Source Output #"); at != std::string::npos; at = inputs.find("Source Output #", at + 1))
        ++streams;
    EXPECT_EQ(streams, 2u) << inputs;  // the keeper and one microphone stream, not two
    driver.stop();
}

TEST(Microphone, MissingInputFailsOnceAndIsNotRetried) {
    if (!JackServer::available()) GTEST_SKIP() << "jackd or jack_lsp is not installed";
    ScratchDir dir;
    JackServer jack(dir.path(), 0);
    ASSERT_EQ(jack.start(), "");
    Driver driver;
    ASSERT_EQ(driver.start(jack.client_env(), dir.sub("driver.txt")), "ready jack 48000 2");
    EXPECT_EQ(driver.ask("mic"), "mic 0");
    EXPECT_EQ(driver.ask("mic"), "mic 0");
    // The driver is stopped before its log is read, so messages written while it ends are
    // included.
    driver.stop();
    const std::string log = read_file(dir.sub("driver.txt"));
    const std::size_t first = log.find("mic input unavailable: ");
    ASSERT_NE(first, std::string::npos) << log;
    // Searching from just after the first message finds a second one if the repeated request tried
    // the input again.
    EXPECT_EQ(log.find("mic input unavailable: ", first + 1), std::string::npos) << "reported twice: " << log;
}

}  // namespace
}  // namespace tessaphon::testing
