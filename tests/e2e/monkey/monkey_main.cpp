// The monkey test: the real program in a private X display with a private PulseAudio null sink
// (32-bit float, so nothing is clipped on the way), driven for a while by a seeded random hand
// (monkey_hand.h) over the whole window. It fails on a crash or sanitizer report, a non-finite or
// beyond-full-scale sample on the sink, voices still sounding 5 s after every key is up and PANIC
// pressed, a library file that no longer reads, an unclean exit, or (with --watch) threads or open
// files that keep growing. The seed is printed first; the same seed repeats the same gestures.
//
//   tessaphon_monkey --app PATH [--seconds N] [--seed S] [--watch] [--rss-growth-mb M] [--log FILE]
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/child_process.h"
#include "e2e/monkey/monkey_hand.h"
#include "e2e/monkey/output_watch.h"
#include "e2e/monkey/process_watch.h"
#include "record/scratch_dir.h"
#include "state/library_file.h"
#include "support/pulse_server.h"
#include "support/xvfb_server.h"

namespace tessaphon::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// start() resizes the program's window to this size, the hand gets the same two numbers, and
// read_spots() uses them to drop what lies outside, so all three must agree.
constexpr int kWidth = 1340, kHeight = 1900;

struct Options {
    std::string app;
    double seconds = 60.0;
    std::uint64_t seed = 0;
    bool watch = false;          // fail when threads or open files keep growing
    double rss_growth_mb = 0.0;  // 0: resident memory is reported, not judged (sanitizers inflate it)
    std::string log;             // where the gesture log goes (default: beside the program's output, removed)
};

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file is read afresh on each call, so the caller sees the layout as last written. A missing
// file gives an empty list.
std::vector<Spot> read_spots(const std::string& path) {
    std::vector<Spot> spots;
    std::istringstream lines(read_file(path));
    Spot s;
    // Each record is five fields split by white space: a key and two corners. The loop stops at
    // the first record that does not parse and keeps those before it. A spot partly inside the
    // window stays (x0 = -10, x1 = 20), one that starts at x0 = 1340 goes.
    while (lines >> s.key >> s.x0 >> s.y0 >> s.x1 >> s.y1)
        if (s.x1 > 0 && s.y1 > 0 && s.x0 < kWidth && s.y0 < kHeight) spots.push_back(s);
    return spots;
}

// The first record with this key wins. A spot wholly outside the window counts as not found,
// because read_spots() has already dropped it.
std::optional<Spot> find_spot(const std::string& path, const std::string& key) {
    for (const Spot& s : read_spots(path))
        if (s.key == key) return s;
    return std::nullopt;
}

// Returns -1 when the name is absent or the file cannot be read, so a caller can tell that from a
// real 0. Fractions are cut off: 2.9 gives 2.
int stat_value(const std::string& path, const std::string& name) {
    std::istringstream lines(read_file(path));
    std::string key;
    double value = 0;
    while (lines >> key >> value)
        if (key == name) return static_cast<int>(value);
    return -1;
}

// The first sanitizer or crash report in the program's error output, if any.
std::string sanitizer_report(const std::string& log) {
    for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "UndefinedBehaviorSanitizer",
                             "AddressSanitizer:DEADLYSIGNAL"}) {
        const auto at = log.find(mark);
        // The excerpt keeps up to 200 characters before the mark for context: a mark at 1000 gives
        // characters 800 to 4799, a mark at 150 starts from 0.
        if (at != std::string::npos) return log.substr(at > 200 ? at - 200 : 0, 4000);
    }
    return {};
}

// One run of the program with its servers, its recorder and the scratch directory that links them:
// the program and the recorder write files there, and the checks read them back. Call run() once.
// recent() and app_log_tail() explain a failure afterwards and need the object still alive, since
// the log is in that directory.
class Monkey {
public:
    explicit Monkey(Options o) : o_(std::move(o)), pulse_(dir_.path(), "float32le") {}
    // The clients stop before the servers they are connected to. This also cleans up when run()
    // returned early.
    ~Monkey() {
        recorder_.stop();
        app_.stop();
        x_.stop();
        pulse_.stop();
    }

    // Empty text when the run passed, else what went wrong.
    std::string run() {
        if (auto err = start(); !err.empty()) return "could not start: " + err;
        std::ofstream log(o_.log.empty() ? dir_.sub("gestures.txt") : o_.log);
        MonkeyHand hand(o_.seed, window_, kWidth, kHeight);
        // Channel count and rate must match the parec arguments in start(), as they turn sample
        // counts into the seconds shown in faults.
        OutputWatch output(dir_.sub("monitor.raw"), 2, 48000.0);
        const auto begin = Clock::now();
        const auto end = begin + std::chrono::milliseconds(static_cast<long>(o_.seconds * 1000));
        // The baseline for growth is taken a quarter of the way in, but no later than 60 s, so
        // start-up allocations are not counted as growth: a 60 s run takes it at 15 s, a 600 s run
        // at 60 s.
        const auto baseline_at = begin + std::chrono::milliseconds(static_cast<long>(std::min(60.0, o_.seconds / 4) * 1000));
        auto next_check = begin;
        ProcessFigures start_figures = process_figures(app_.pid()), baseline, last;
        std::cout << "monkey: start: " << start_figures.text() << std::endl;
        while (Clock::now() < end) {
            // The spots are read again before every gesture, because the previous one may have
            // changed what is on screen.
            const Gesture g = hand.next(read_spots(dir_.sub("spots.txt")));
            log << gestures_ << " " << g.what << "\n";
            // Noted before it is performed, so a gesture that brings the program down is among the
            // last twelve shown.
            recent_.push_back(g.what);
            if (recent_.size() > 12) recent_.pop_front();
            xdotool(g.args);
            ++gestures_;
            events_ += g.events;
            if (Clock::now() >= next_check) {
                // Counted from now, not from the previous due time, so a slow gesture does not
                // cause a burst of checks to catch up.
                next_check = Clock::now() + 1s;
                // Health comes before the figures, so a program that has died is reported as ended
                // and not as unreadable figures.
                if (auto err = health(output); !err.empty()) return err;
                last = process_figures(app_.pid());
                // Both figures start invalid, so this runs at the first check past baseline_at and
                // is tried again only while the reading stays invalid.
                if (!baseline.valid() && Clock::now() >= baseline_at) {
                    baseline = last;
                    std::cout << "monkey: after " << seconds_since(begin) << " s, " << gestures_ << " gestures: " << baseline.text()
                              << std::endl;
                }
            }
        }
        log.flush();
        std::cout << "monkey: " << gestures_ << " gestures, " << events_ << " input events in " << seconds_since(begin)
                  << " s; end: " << last.text() << std::endl;
        if (o_.watch && baseline.valid() && last.valid()) {
            // Growth is judged between two single readings, with some slack for normal variation:
            // from 20 threads, 24 passes and 25 fails.
            if (last.threads > baseline.threads + 4)
                return "threads grew from " + std::to_string(baseline.threads) + " to " + std::to_string(last.threads);
            if (last.open_files > baseline.open_files + 8)
                return "open files grew from " + std::to_string(baseline.open_files) + " to " + std::to_string(last.open_files);
            // The limit is in MB and the figures in kB, so --rss-growth-mb 50 allows 51200 kB. It
            // has an effect only together with --watch.
            if (o_.rss_growth_mb > 0 && last.rss_kb - baseline.rss_kb > o_.rss_growth_mb * 1024)
                return "resident memory grew from " + std::to_string(baseline.rss_kb) + " kB to " + std::to_string(last.rss_kb) +
                       " kB";
        }
        // The order matters. The quiet check needs the live program, the health check after it
        // covers the sound and errors of that phase, and the library is read only once the program
        // has ended and no longer writes to it.
        if (auto err = all_quiet_after_panic(output); !err.empty()) return err;
        if (auto err = health(output); !err.empty()) return err;
        std::cout << "monkey: output checked: " << output.seconds() << " s, peak " << output.peak() << std::endl;
        if (auto err = quit(); !err.empty()) return err;
        return library_reads();
    }

    std::string recent() const {
        std::string s;
        for (const auto& r : recent_) s += "  " + r + "\n";
        return s;
    }
    std::string app_log_tail() const {
        const std::string log = read_file(dir_.sub("app.txt"));
        return log.size() > 3000 ? log.substr(log.size() - 3000) : log;
    }

private:
    static double seconds_since(Clock::time_point t) {
        return std::chrono::duration<double>(Clock::now() - t).count();
    }

    std::string start() {
        if (auto err = pulse_.start(); !err.empty()) return err;
        if (auto err = x_.start(dir_.sub("xvfb.log")); !err.empty()) return err;
        // Desktop helpers (file manager, save dialog, portal) would open windows of their own on
        // this display; the hand stays in ours.
        std::filesystem::create_directories(dir_.sub("bin"));
        // Each helper name links to a command that fails at once, and this folder goes first in
        // PATH below, so a lookup by name finds the link before the real helper.
        for (const char* helper : {"xdg-open", "zenity", "kdialog", "gdbus"})
            std::filesystem::create_symlink("/bin/false", dir_.sub("bin") + "/" + helper);
        std::filesystem::create_directories(dir_.sub("home"));
        std::vector<std::string> env = pulse_.client_env();
        for (std::string& e : env) {
            if (e.rfind("HOME=", 0) == 0) e = "HOME=" + dir_.sub("home");
            if (e.rfind("PATH=", 0) == 0) e = "PATH=" + dir_.sub("bin") + ":" + e.substr(5);
        }
        env.push_back("DISPLAY=" + x_.display());
        // These two paths are where read_spots() and stat_value() look, so the names here and
        // there must stay the same.
        env.push_back("VOREL_LAYOUT=" + dir_.sub("spots.txt"));
        env.push_back("VOREL_STATS=" + dir_.sub("stats.txt"));
        env.push_back("XDG_CONFIG_HOME=" + dir_.sub("config"));
        env.push_back("XDG_DATA_HOME=" + dir_.sub("data"));
        // Leaks are not judged: the GL driver and font libraries keep memory until exit by design.
        env.push_back("ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=1");
        env.push_back("UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1");
        ChildProcess::Options o;
        o.env = env;
        o.stderr_file = dir_.sub("app.txt");
        if (auto err = app_.start({o_.app}, o); !err.empty()) return err;
        for (int tries = 0; tries < 4 && window_.empty(); ++tries) {
            xdotool({"search", "--sync", "--name", "TESSAPHON"}, dir_.sub("window.txt"));
            // Takes the first id if the search printed several. Empty output leaves window_ empty,
            // and the loop tries again, four times at most.
            std::istringstream(read_file(dir_.sub("window.txt"))) >> window_;
        }
        if (window_.empty()) return "no window appeared: " + app_log_tail();
        xdotool({"windowsize", window_, std::to_string(kWidth), std::to_string(kHeight)});
        xdotool({"windowfocus", "--sync", window_});
        // Waiting for the keyboard's spot shows that the window has drawn and its layout file can
        // be read, which the first gesture relies on.
        if (!wait_until([&] { return find_spot(dir_.sub("spots.txt"), "#keys").has_value(); }, 60s))
            return "the window never drew its keyboard: " + app_log_tail();
        ChildProcess::Options r;
        r.env = pulse_.client_env();
        r.stdout_file = dir_.sub("monitor.raw");
        // The recorder starts last, so times in output faults count from here and not from the
        // program's start. It listens to the monitor of the sink, in the float format that
        // OutputWatch reads.
        return recorder_.start({"parec", "-d", "ci.monitor", "--raw", "--format=float32le", "--rate=48000", "--channels=2",
                                "--latency-msec=50"},
                               r);
    }

    // The callers ignore the returned status, so a gesture that xdotool rejects does not fail the
    // run by itself.
    int xdotool(const std::vector<std::string>& args, const std::string& stdout_file = "") const {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_to_end(argv, environment_with({{"DISPLAY", x_.display()}}), 20s, stdout_file);
    }

    std::string health(OutputWatch& output) {
        output.poll();
        if (!output.ok()) return output.fault();
        // Looked for before the exit test, so a crash that left a report is shown with that report
        // and not just as a status.
        if (auto report = sanitizer_report(read_file(dir_.sub("app.txt"))); !report.empty())
            return "sanitizer report:\n" + report;
        if (!app_.running()) {
            const auto code = app_.exit_code();
            return "the program ended (status " + (code ? std::to_string(*code) : std::string("?")) + ") after " +
                   std::to_string(gestures_) + " gestures";
        }
        return {};
    }

    // Every key and button up, popovers and lessons closed, PANIC; 5 s later no voice may sound.
    std::string all_quiet_after_panic(OutputWatch& output) {
        std::vector<std::string> up = {"keyup"};
        up.insert(up.end(), MonkeyHand::keys().begin(), MonkeyHand::keys().end());
        xdotool(up);
        xdotool({"mouseup", "1"});
        xdotool({"mouseup", "3"});
        for (int i = 0; i < 3; ++i) xdotool({"key", "--delay", "50", "Escape"});
        std::optional<Spot> panic;
        wait_until([&] { return (panic = find_spot(dir_.sub("spots.txt"), "#panic")).has_value(); }, 5s);
        if (!panic) return "PANIC is not on screen at the end of the run";
        // The click goes to the middle of the button, in window coordinates: x0 = 100 and x1 = 141
        // give 120.
        const int x = static_cast<int>((panic->x0 + panic->x1) / 2), y = static_cast<int>((panic->y0 + panic->y1) / 2);
        xdotool({"mousemove", "--window", window_, std::to_string(x), std::to_string(y), "sleep", "0.05", "click", "1"});
        std::this_thread::sleep_for(5s);
        output.poll();
        // The result is dropped on purpose: the call empties the sums, so the RMS read below
        // covers only the sound after this point.
        output.take_rms();
        // A move over the keyboard gives the window a frame, so its state file is current.
        xdotool({"mousemove", "--window", window_, std::to_string(x + 3), std::to_string(y + 1)});
        std::this_thread::sleep_for(1s);
        output.poll();
        const double rms = output.take_rms();
        const int voices = stat_value(dir_.sub("stats.txt"), "voices");
        std::cout << "monkey: 5 s after PANIC: " << voices << " voices, output RMS " << rms << " (frozen "
                  << stat_value(dir_.sub("stats.txt"), "frozen") << ")" << std::endl;
        // A missing count is -1 and fails here too. The RMS is only printed, not judged.
        if (voices != 0)
            return std::to_string(voices) + " voices still sounding 5 s after every key was up and PANIC pressed:\n" +
                   read_file(dir_.sub("stats.txt"));
        return {};
    }

    std::string quit() {
        // The recorder stops first, so sound made while the program shuts down is not part of the
        // recording.
        recorder_.stop();
        kill(app_.pid(), SIGTERM);
        const auto code = app_.wait_exit(30s);
        if (auto report = sanitizer_report(read_file(dir_.sub("app.txt"))); !report.empty())
            return "sanitizer report at quit:\n" + report;
        if (!code) return "the program did not end within 30 s of SIGTERM";
        if (*code != 0) return "the program ended with status " + std::to_string(*code) + " at quit";
        return {};
    }

    // Whatever the hand saved, renamed or deleted, the library must still read.
    std::string library_reads() {
        const std::string folder = dir_.sub("data") + "/vorel";
        int files = 0;
        std::error_code ec;
        // The error_code forms do not throw. If the folder does not exist, ec is set, the loop is
        // skipped and the count stays 0.
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file()) continue;
            ++files;
            const std::string name = it->path().filename().string();
            if (name.find("unreadable") != std::string::npos) return "the library was found unreadable and kept as " + name;
            // Only patches.json is parsed; other regular files are just counted.
            if (name == "patches.json" && !library_from_text(read_file(it->path().string())))
                return "the library file no longer reads:\n" + read_file(it->path().string()).substr(0, 2000);
        }
        std::cout << "monkey: library: " << files << " file(s) read back" << std::endl;
        return {};
    }

    Options o_;
    // Must stay above pulse_, whose constructor takes this path. Members are destroyed in reverse
    // order, so the directory also outlives the servers and child processes that use it.
    ScratchDir dir_;
    PulseServer pulse_;
    XvfbServer x_;
    ChildProcess app_, recorder_;
    std::string window_;
    long gestures_ = 0, events_ = 0;
    std::deque<std::string> recent_;
};

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    o.seed = std::random_device{}();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option given last without its value matches no branch below and ends in the usage
        // text, like an unknown option.
        const bool has_value = i + 1 < argc;
        if (a == "--app" && has_value) o.app = argv[++i];
        else if (a == "--seconds" && has_value) o.seconds = std::atof(argv[++i]);
        else if (a == "--seed" && has_value) o.seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--rss-growth-mb" && has_value) o.rss_growth_mb = std::atof(argv[++i]);
        else if (a == "--log" && has_value) o.log = argv[++i];
        else if (a == "--watch") o.watch = true;
        else return std::nullopt;
    }
    // Written as a negation so that NaN is refused along with zero and negative numbers. Text that
    // is no number becomes 0 in atof and is refused as well.
    if (o.app.empty() || !(o.seconds > 0)) return std::nullopt;
    return o;
}

}  // namespace
}  // namespace tessaphon::testing

int main(int argc, char** argv) {
    using namespace tessaphon::testing;
    const auto options = parse(argc, argv);
    if (!options) {
        std::cerr << "usage: tessaphon_monkey --app PATH [--seconds N] [--seed S] [--watch] [--rss-growth-mb M] [--log FILE]\n";
        return 2;
    }
    for (const char* tool : {"Xvfb", "xdotool", "pulseaudio", "parec"})
        if (!program_exists(tool)) {
            std::cout << "monkey: SKIPPED, " << tool << " is not installed\n";
            // 77 is the status by which test harnesses such as Automake's know a skipped test from
            // a failed one.
            return 77;
        }
    std::cout << "monkey: seed " << options->seed << ", " << options->seconds << " s, " << options->app << std::endl;
    Monkey monkey(*options);
    const std::string failure = monkey.run();
    if (failure.empty()) {
        std::cout << "monkey: PASSED (seed " << options->seed << ")\n";
        return 0;
    }
    std::cout << "monkey: FAILED (seed " << options->seed << "): " << failure << "\nlast gestures:\n"
              << monkey.recent() << "program output (end):\n"
              << monkey.app_log_tail() << "\nrepeat with: tessaphon_monkey --app " << options->app << " --seconds "
              << options->seconds << " --seed " << options->seed << "\n";
    return 1;
}
