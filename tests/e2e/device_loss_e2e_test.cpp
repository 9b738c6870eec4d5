// The sound server goes away while a note plays and a take records: the loss is noticed within
// 2 s and told on one line, the take is finished into a whole WAV file, the program still quits
// at once, and once the server is back the audio button (reconnect) plays again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/child_process.h"
#include "e2e/pitch.h"
#include "record/scratch_dir.h"
#include "record/wav_read.h"
#include "support/jack_server.h"
#include "support/pulse_server.h"

namespace tessaphon::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double kA4 = 440.0;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::size_t count_lines_with(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) n += line.find(what) != std::string::npos ? 1 : 0;
    return n;
}

// The program's audio side with a line protocol (tests/e2e/io_driver.cpp).
class LossDriver {
public:
    std::string start(const std::vector<std::string>& env, const std::string& log, const std::string& backend) {
        ChildProcess::Options o;
        o.env = env;
        o.pipe_stdin = true;
        o.pipe_stdout = true;
        o.stderr_file = log;
        if (std::string err = proc_.start({TESSAPHON_IO_DRIVER, backend}, o); !err.empty()) return err;
        auto line = proc_.read_line(15000ms);
        return line ? *line : "no answer from the driver";
    }
    std::string ask(const std::string& cmd, std::chrono::milliseconds timeout = 5000ms) {
        proc_.write_line(cmd);
        auto line = proc_.read_line(timeout);
        return line ? *line : "";
    }
    void tell(const std::string& cmd) { proc_.write_line(cmd); }
    bool plays(double hz) {
        return wait_until(
            [&] {
                std::istringstream in(ask("pitch"));
                std::string word;
                double p = 0, level = 0;
                in >> word >> p >> level;
                return level > 0.005 && std::fabs(p / hz - 1.0) < 0.005;
            },
            5000ms);
    }
    // Sends quit and gives the program `timeout` to end by itself: its exit status (128 + signal
    // when a signal ended it), nullopt when it hung.
    std::optional<int> quit_within(std::chrono::milliseconds timeout) {
        proc_.write_line("quit");
        return proc_.wait_exit(timeout);
    }
    ~LossDriver() { proc_.stop(); }

private:
    ChildProcess proc_;
};

struct Server {
    std::vector<std::string> env;
    std::string backend;
    std::function<void()> stop;
    std::function<std::string()> start;
};

void lose_record_and_reconnect(const Server& server, const ScratchDir& dir) {
    std::vector<std::string> env;
    for (const std::string& e : server.env)
        if (e.rfind("HOME=", 0) != 0) env.push_back(e);
    env.push_back("HOME=" + dir.path());
    const std::string log = dir.sub("driver.txt");
    LossDriver driver;
    const std::string ready = driver.start(env, log, server.backend);
    ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready << read_file(log);
    driver.tell("down 69 1");
    ASSERT_TRUE(driver.plays(kA4));
    driver.tell("record on");
    std::this_thread::sleep_for(800ms);
    EXPECT_EQ(driver.ask("device"), "device ok");

    const auto lost_at = Clock::now();
    server.stop();
    std::string answer;
    wait_until(
        [&] {
            answer = driver.ask("device");
            return answer.rfind("device lost ", 0) == 0;
        },
        5000ms);
    const double noticed_s = std::chrono::duration<double>(Clock::now() - lost_at).count();
    ASSERT_EQ(answer.rfind("device lost Audio device lost (", 0), 0u) << answer;
    EXPECT_LT(noticed_s, 2.0);
    ::testing::Test::RecordProperty("loss_noticed_ms", static_cast<int>(noticed_s * 1000));
    EXPECT_NE(answer.find("Press the audio button to reconnect."), std::string::npos) << answer;
    EXPECT_EQ(answer.find(".)"), std::string::npos) << "the reason's own full stop stays out: " << answer;
    EXPECT_EQ(driver.ask("device").rfind("device lost ", 0), 0u) << "the loss is not forgotten";

    // The take in progress is finished: a whole 16-bit WAV file holding the note.
    std::istringstream rec(driver.ask("result rec", 20000ms));
    std::string word, path;
    std::uint64_t frames = 0;
    rec >> word >> path >> frames;
    ASSERT_EQ(word, "rec");
    ASSERT_NE(path, "-");
    EXPECT_GT(frames, 24000u);
    auto wav = read_wav16(path);
    ASSERT_TRUE(wav.has_value()) << path;
    ASSERT_EQ(wav->frames(), frames);
    std::vector<float> left(wav->frames());
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = wav->samples[2 * i] / 32767.0f;
    EXPECT_NEAR(estimate_pitch(std::span<const float>(left.data() + left.size() / 2 - 4096, 8192), 48000.0), kA4, kA4 * 0.005);

    const std::string err = read_file(log);
    EXPECT_EQ(count_lines_with(err, "Audio device lost"), 1u) << err;

    // The server comes back and the audio button reconnects; the patch plays again.
    ASSERT_EQ(server.start(), "");
    EXPECT_EQ(driver.ask("reconnect", 15000ms), "reconnect ok 48000");
    EXPECT_EQ(driver.ask("device"), "device ok");
    driver.tell("down 69 1");
    EXPECT_TRUE(driver.plays(kA4)) << "no sound after reconnecting";

    // Lost again, and quit at once without asking: the program must not hang on the dead stream.
    server.stop();
    const std::optional<int> status = driver.quit_within(4000ms);
    ASSERT_TRUE(status.has_value()) << "the program hung on exit";
    EXPECT_EQ(*status, 0) << "the program did not end cleanly\n" << read_file(log);
}

TEST(DeviceLoss, PulseAudioServerStopsWhileRecording) {
    if (!PulseServer::available()) GTEST_SKIP() << "pulseaudio, pactl or parec is not installed";
    ScratchDir dir;
    PulseServer pulse(dir.path());
    ASSERT_EQ(pulse.start(), "");
    lose_record_and_reconnect({pulse.client_env(), "pulse", [&] { pulse.stop(); }, [&] { return pulse.start(); }}, dir);
}

TEST(DeviceLoss, JackServerStopsWhileRecording) {
    if (!JackServer::available()) GTEST_SKIP() << "jackd or jack_lsp is not installed";
    ScratchDir dir;
    JackServer jack(dir.path());
    ASSERT_EQ(jack.start(), "");
    lose_record_and_reconnect({jack.client_env(), "jack", [&] { jack.stop(); }, [&] { return jack.start(); }}, dir);
}

}  // namespace
}  // namespace tessaphon::testing
