// Choosing the sound system, device, rate and buffer from the command line, against real JACK
// and PulseAudio servers started by the tests; the choice is remembered in the settings folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/child_process.h"
#include "record/scratch_dir.h"
#include "support/jack_server.h"
#include "support/pulse_server.h"

namespace tessaphon::testing {
namespace {

using namespace std::chrono_literals;

// Checks that command-line choices of sound system, device, rate and buffer take effect and come
// back on the next start. Each test makes a scratch folder, and with_config points XDG_CONFIG_HOME
// into it. run serves commands that end by themselves and keeps their output; Launched keeps the
// driver alive so that the server can be asked about its stream meanwhile. Runs within a test
// share one settings file, so their order matters: later ones start from what earlier ones saved.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// `env` with the settings folder moved into the scratch folder.
std::vector<std::string> with_config(std::vector<std::string> env, const ScratchDir& dir) {
    // An inherited entry has to go first; with two entries of one name, it would be open which of
    // them the program sees.
    std::erase_if(env, [](const std::string& e) { return e.rfind("XDG_CONFIG_HOME=", 0) == 0; });
    env.push_back("XDG_CONFIG_HOME=" + dir.sub("config"));
    return env;
}

struct Finished {
    int status = -1;
    std::string out, err;
};

// Runs a program to its end (it must not wait for input) and keeps both outputs.
Finished run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const ScratchDir& dir) {
    // The counter gives each call its own output files, so a later run in the same test does not
    // overwrite those of an earlier one.
    static int n = 0;
    const std::string out = dir.sub("out" + std::to_string(n)), err = dir.sub("err" + std::to_string(n));
    ++n;
    ChildProcess p;
    ChildProcess::Options o;
    o.env = env;
    o.stdout_file = out;
    o.stderr_file = err;
    Finished f;
    if (!p.start(argv, o).empty()) return f;
    auto code = p.wait_exit(15000ms);
    if (!code) p.stop();
    f.status = code.value_or(-1);
    f.out = read_file(out);
    f.err = read_file(err);
    return f;
}

// The program's start-up (tests/e2e/io_driver.cpp in launch mode), kept running until stopped.
class Launched {
public:
    std::string start(const std::vector<std::string>& options, const std::vector<std::string>& env, const std::string& log) {
        std::vector<std::string> argv = {TESSAPHON_IO_DRIVER, "launch"};
        argv.insert(argv.end(), options.begin(), options.end());
        ChildProcess::Options o;
        o.env = env;
        o.pipe_stdin = true;
        o.pipe_stdout = true;
        o.stderr_file = log;
        // Errors and the ready line come back through the same string, so comparing it with the
        // expected line also shows why a start failed.
        if (std::string err = proc_.start(argv, o); !err.empty()) return err;
        auto line = proc_.read_line(15000ms);
        return line ? *line : "no answer";
    }
    std::string ask(const std::string& cmd) {
        proc_.write_line(cmd);
        return proc_.read_line(5000ms).value_or("");
    }
    void stop() {
        proc_.write_line("quit");
        if (!proc_.wait_exit(5000ms)) proc_.stop();
    }
    ~Launched() { proc_.stop(); }

private:
    ChildProcess proc_;
};

TEST(JackDeviceChoice, NamedDeviceAndBufferAreUsedRememberedAndFailuresSayWhatWasTried) {
    if (!JackServer::available()) GTEST_SKIP() << "jackd or jack_lsp is not installed";
    ScratchDir dir;
    JackServer jack(dir.path());
    ASSERT_EQ(jack.start(), "");
    const auto env = with_config(jack.client_env(), dir);
    const std::string settings = dir.sub("config/tessaphon/settings.json");

    const Finished listed = run({TESSAPHON_APP, "--list-devices", "--audio-api", "jack"}, env, dir);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "JACK (--audio-api jack)\n  0 \"system\": 2 out, 2 in, default output, default input\n");

    {
        Launched app;
        // SYS has to find the device named system: part of the name, in another case, is enough.
        ASSERT_EQ(app.start({"--audio-api", "jack", "--device", "SYS", "--buffer", "128", "--input-device=system"}, env,
                            dir.sub("launch.txt")),
                  "ready jack 48000 2")
            << read_file(dir.sub("launch.txt"));
        // jack_lsp -c prints each port with its connections indented below, so the text searched
        // for shows that the first output is wired to playback_1.
        run_to_end({"jack_lsp", "-c"}, env, 5000ms, dir.sub("ports.txt"));
        const std::string ports = read_file(dir.sub("ports.txt"));
        EXPECT_NE(ports.find("Tessaphon:outport 0\n   system:playback_1"), std::string::npos) << ports;
        EXPECT_EQ(app.ask("mic"), "mic 1") << read_file(dir.sub("launch.txt"));
        app.stop();
    }
    // The settings keep the text as typed, SYS rather than system, and the buffer as a string; no
    // rate was given, so none is stored.
    EXPECT_EQ(read_file(settings),
              "{\n  \"audio-api\": \"jack\",\n  \"audio-buffer\": \"128\",\n  \"audio-device\": \"SYS\",\n"
              "  \"audio-input-device\": \"system\"\n}\n");

    // The remembered choice applies; a rate the server does not run at is refused and not remembered.
    const Finished rate = run({TESSAPHON_IO_DRIVER, "launch", "--rate", "44100"}, env, dir);
    // No sound system or device was named for this run, so JACK and system in the message come
    // from the settings file.
    EXPECT_EQ(rate.status, 1);
    EXPECT_NE(rate.out.find("audio device: the device does not offer 44100 Hz, only 48000 Hz (tried output device 0 "
                            "\"system\" on JACK at 44100 Hz)"),
              std::string::npos)
        << rate.out;
    EXPECT_EQ(read_file(settings).find("rate"), std::string::npos);

    const Finished missing = run({TESSAPHON_IO_DRIVER, "launch", "--device", "Scarlett"}, env, dir);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("audio device: no output device \"Scarlett\" on JACK; output devices: 0 \"system\""),
              std::string::npos)
        << missing.out;
}

TEST(PulseDeviceChoice, NamedSinkAndRateReachTheServerAndAreRememberedForTheNextStart) {
    if (!PulseServer::available()) GTEST_SKIP() << "pulseaudio, pactl or parec is not installed";
    ScratchDir dir;
    PulseServer pulse(dir.path());
    ASSERT_EQ(pulse.start(), "");
    const auto env = with_config(pulse.client_env(), dir);
    // The sink runs at 48000 Hz while the program will ask for 44100, so the rate seen later is
    // the stream's own and not the sink's.
    ASSERT_EQ(run_to_end({"pactl", "load-module", "module-null-sink", "sink_name=alt", "rate=48000", "channels=2",
                          "sink_properties=device.description=AltSink"},
                         env),
              0);

    const Finished listed = run({TESSAPHON_APP, "--list-devices", "--audio-api=pulse"}, env, dir);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("\"AltSink\": 2 out, 0 in\n"), std::string::npos) << listed.out;

    // The stream sits on the sink named "alt" (not the default "ci") at the chosen rate.
    std::string alt_index;
    {
        run_to_end({"pactl", "list", "short", "sinks"}, env, 5000ms, dir.sub("sinks.txt"));
        const std::string sinks = read_file(dir.sub("sinks.txt"));
        const auto at = sinks.find("\talt\t");
        ASSERT_NE(at, std::string::npos) << sinks;
        alt_index = sinks.substr(sinks.rfind('\n', at) == std::string::npos ? 0 : sinks.rfind('\n', at) + 1);
        alt_index = alt_index.substr(0, alt_index.find('\t'));
    }
    auto sink_inputs = [&] {
        run_to_end({"pactl", "list", "sink-inputs"}, env, 5000ms, dir.sub("inputs.txt"));
        return read_file(dir.sub("inputs.txt"));
    };
    // The second round passes no options and still expects 44100 Hz on alt, which has to come from
    // what the first round saved.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--audio-api", "pulse", "--device", "alt", "--rate", "44100"}, std::vector<std::string>{}}) {
        Launched app;
        ASSERT_EQ(app.start(options, env, dir.sub("launch.txt")), "ready pulse 44100 2") << read_file(dir.sub("launch.txt"));
        std::string inputs;
        // The predicate stores each listing in inputs, so the check below and the messages use the
        // last one seen.
        EXPECT_TRUE(wait_until([&] { return (inputs = sink_inputs()).find("float32le 2ch 44100Hz") != std::string::npos; }, 8000ms))
            << inputs;
        // The newline in the search keeps index 1 from matching 10.
        EXPECT_NE(inputs.find("Sink: " + alt_index + "\n"), std::string::npos) << inputs;
        app.stop();
    }
}

TEST(DeviceChoice, AnUnknownSoundSystemIsABadArgument) {
    ScratchDir dir;
    const Finished f = run({TESSAPHON_APP, "--audio-api", "asio"}, with_config(environment_with({}), dir), dir);
    EXPECT_EQ(f.status, 2);
    EXPECT_EQ(f.err, "tessaphon: unknown audio API \"asio\" (jack, pulse, alsa or default)\n");
    // The bad name is refused without a settings folder being made, so it cannot be remembered.
    EXPECT_FALSE(std::filesystem::exists(dir.sub("config")));
}

}  // namespace
}  // namespace tessaphon::testing
