// The sound server goes away again and again: each time while a take records, each time it comes
// back and the audio button reconnects. Every take must end as a file libsndfile reads, with
// the note in it, and the program must still quit cleanly, also when the server goes once more
// right before quitting (the stream lost after a reconnect is being closed by the library's own
// thread while the program ends). On JACK the MIDI inputs are open too and are opened again
// after each restart.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cstdio>
#include <cmath>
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
#include "e2e/monkey/process_watch.h"
#include "e2e/pitch.h"
#include "record/scratch_dir.h"
#include "support/jack_server.h"
#include "support/pulse_server.h"

namespace tessaphon::testing {
namespace {

using namespace std::chrono_literals;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The take as libsndfile reads it: frames and the pitch of its left channel (0 when unreadable).
struct Take {
    sf_count_t frames = -1;
    int rate = 0;
    double hz = 0.0;
};
Take read_take(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) return {};
    std::vector<float> all(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t got = sf_readf_float(f, all.data(), info.frames);
    sf_close(f);
    Take t{got, info.samplerate, 0.0};
    if (got < 8192) return t;
    std::vector<float> left(static_cast<std::size_t>(got));
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = all[i * static_cast<std::size_t>(info.channels)];
    t.hz = estimate_pitch(std::span<const float>(left.data() + left.size() / 2 - 2048, 4096), info.samplerate);
    return t;
}

// The program's audio side with its line protocol (tests/e2e/io_driver.cpp).
class Driver {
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
    bool lost_within(std::chrono::milliseconds timeout) {
        return wait_until([&] { return ask("device").rfind("device lost ", 0) == 0; }, timeout);
    }
    pid_t pid() const { return proc_.pid(); }
    std::optional<int> quit_within(std::chrono::milliseconds timeout) {
        proc_.write_line("quit");
        return proc_.wait_exit(timeout);
    }

private:
    ChildProcess proc_;
};

struct Server {
    std::vector<std::string> env;
    std::function<void()> stop;
    std::function<std::string()> start;
};

// How the program meets the last loss, after the rounds of loss and reconnect.
enum class LastLoss { QuitAtOnce, QuitOnceNoticed, ReconnectThenQuit };

struct RepeatCase {
    const char* name;
    const char* backend;
    int rounds;
    LastLoss last;
};

class RepeatedLoss : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(RepeatedLoss, EveryTakeReadsAndTheProgramQuitsCleanly) {
    const RepeatCase& c = GetParam();
    const bool jack = std::string(c.backend) == "jack";
    const bool killed = std::string(c.name).find("Killed") != std::string::npos;
    std::error_code ec;
    const bool midi_on_jack = jack && !std::filesystem::exists("/dev/snd/seq", ec);
    if (jack ? !JackServer::available() : !PulseServer::available()) GTEST_SKIP() << c.backend << " is not installed";
    ScratchDir dir;
    JackServer jackd(dir.path());
    PulseServer pulse(dir.path());
    Server server = jack ? Server{jackd.client_env(), [&] { killed ? jackd.kill_now() : jackd.stop(); }, [&] { return jackd.start(); }}
                         : Server{pulse.client_env(), [&] { pulse.stop(); }, [&] { return pulse.start(); }};
    ASSERT_EQ(server.start(), "");
    std::vector<std::string> env;
    for (const std::string& e : server.env)
        if (e.rfind("HOME=", 0) != 0) env.push_back(e);
    env.push_back("HOME=" + dir.path());
    const std::string log = dir.sub("driver.txt");
    Driver driver;
    const std::string ready = driver.start(env, log, c.backend);
    ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready << read_file(log);

    ProcessFigures after_first, last;
    for (int round = 1; round <= c.rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        driver.tell("down 69 1");
        driver.tell("record on");
        // A fresh sound server can take a second or more before the reconnected stream plays.
        std::this_thread::sleep_for(3000ms);
        ASSERT_EQ(driver.ask("device"), "device ok");
        server.stop();
        ASSERT_TRUE(driver.lost_within(5000ms)) << read_file(log);
        std::istringstream rec(driver.ask("result rec", 20000ms));
        std::string word, path;
        std::uint64_t frames = 0;
        rec >> word >> path >> frames;
        ASSERT_EQ(word, "rec");
        ASSERT_NE(path, "-");
        const Take take = read_take(path);
        EXPECT_EQ(take.frames, static_cast<sf_count_t>(frames)) << path << " does not read as a whole WAV file";
        EXPECT_EQ(take.rate, 48000);
        EXPECT_NEAR(take.hz, 440.0, 440.0 * 0.005) << path << ": " << frames << " frames";
        ASSERT_EQ(server.start(), "");
        ASSERT_EQ(driver.ask("reconnect", 15000ms), "reconnect ok 48000") << read_file(log);
        // MIDI on JACK (where there is no ALSA sequencer) opens its inputs again, as the window
        // does every few seconds. The clients the old server took with it stay left behind (closing
        // one crashes inside the JACK library); the figures below show they hold nothing that grows.
        if (midi_on_jack) {
            const std::string revived = driver.ask("revive", 15000ms);
            EXPECT_EQ(revived.rfind("revive 1 ", 0), 0u) << revived << read_file(log);
        }
        std::this_thread::sleep_for(500ms);
        const ProcessFigures now = process_figures(driver.pid());
        std::printf("round %d: %s\n", round, now.text().c_str());
        if (round == 1) after_first = now;
        last = now;
    }
    // What a lost stream held is given back once it is safe: threads and open files stay level.
    EXPECT_LE(last.threads, after_first.threads) << last.text() << " after the last reconnect, " << after_first.text() << " after the first";
    EXPECT_LE(last.open_files, after_first.open_files) << last.text() << " after the last reconnect, " << after_first.text() << " after the first";

    driver.tell("down 69 1");
    std::this_thread::sleep_for(500ms);
    server.stop();
    if (c.last == LastLoss::QuitOnceNoticed) EXPECT_TRUE(driver.lost_within(5000ms));
    if (c.last == LastLoss::ReconnectThenQuit) {
        ASSERT_TRUE(driver.lost_within(5000ms));
        ASSERT_EQ(server.start(), "");
        ASSERT_EQ(driver.ask("reconnect", 15000ms), "reconnect ok 48000") << read_file(log);
    }
    const std::optional<int> status = driver.quit_within(6000ms);
    ASSERT_TRUE(status.has_value()) << "the program hung on exit\n" << read_file(log);
    EXPECT_EQ(*status, 0) << "the program did not end cleanly\n" << read_file(log);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, RepeatedLoss,
    ::testing::Values(RepeatCase{"PulseThreeTimesQuitAtOnce", "pulse", 3, LastLoss::QuitAtOnce},
                      RepeatCase{"JackTwiceReconnectThenQuit", "jack", 2, LastLoss::ReconnectThenQuit},
                      RepeatCase{"JackKilledTwiceQuitAtOnce", "jack", 2, LastLoss::QuitAtOnce},
                      RepeatCase{"JackKilledTwiceQuitOnceNoticed", "jack", 2, LastLoss::QuitOnceNoticed}),
    [](const ::testing::TestParamInfo<RepeatCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaphon::testing
