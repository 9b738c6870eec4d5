// MIDI input over RtMidi: port scanning, connections and the receive callback.
#include "midi_in/midi.h"

#include <RtMidi.h>

#include <iostream>
#include <boost/lockfree/queue.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "midi_in/decode.h"
#include "midi_in/mpe.h"
#include "tuning/mts.h"

namespace tessaphon::midi {

namespace {

struct Retune {
    std::uint8_t key;
    double hz;
};

double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What the receive callbacks write to; lives as long as any connection.
struct Sink {
    explicit Sink(std::shared_ptr<CmdQueue> q) : cmds(std::move(q)) {}
    std::shared_ptr<CmdQueue> cmds;
    // Unbounded: grows on the MIDI thread when the window falls behind; never blocks.
    boost::lockfree::queue<std::uint16_t> cc{64};
    std::atomic<bool> mpe{false};
    std::atomic<bool> configured{false};
    boost::lockfree::queue<std::uint8_t> programs{16};
    boost::lockfree::queue<Retune> retunes{128};
    boost::lockfree::queue<Transport> transports{16};
    std::atomic<double> clock_bpm{0.0};
    std::atomic<double> clock_seen{-1.0};  // steady seconds of the last timing clock
};

// What one connection's callback writes to: the shared sink and the connection's own channel
// state (each connection has its own MIDI thread).
struct Port {
    explicit Port(Sink& s) : sink(&s) {}
    Sink* sink;
    MpeDecoder mpe;
    ClockFollower clock;
    double time_s = 0.0;  // sum of the layer's time stamps: this connection's own clock
};

// Tuning system-exclusive messages: single-note changes retune keys now, a bulk dump replaces the
// table (made here, on the MIDI thread; the engine only copies it).
void on_sysex(Sink& sink, const std::vector<unsigned char>& message) {
    const auto change = parse_mts(message);
    if (!change) return;
    for (const auto& [key, hz] : change->keys) {
        sink.cmds->push(Cmd::retune_key(key, hz));
        sink.retunes.push(Retune{key, hz});
    }
    if (change->table) {
        sink.cmds->send(Cmd::set_tuning(*change->table));
        for (std::size_t k = 0; k < kMidiKeys; ++k)
            sink.retunes.push(Retune{static_cast<std::uint8_t>(k), change->table->key_hz[k]});
    }
}

// System real-time: timing clocks feed the tempo follower, transport messages go to the window.
void on_realtime(Port& port, const std::vector<unsigned char>& message) {
    Sink& sink = *port.sink;
    if (is_timing_clock(message)) {
        const double bpm = port.clock.tick(port.time_s);
        if (bpm > 0.0) sink.clock_bpm.store(bpm);
        sink.clock_seen.store(steady_seconds());
    } else if (const auto t = transport_of(message)) {
        sink.transports.push(*t);
    }
}

// MIDI thread.
void on_message(double stamp, std::vector<unsigned char>* message, void* user) {
    if (message == nullptr || user == nullptr || message->empty()) return;
    Port& port = *static_cast<Port*>(user);
    Sink& sink = *port.sink;
    if (std::isfinite(stamp) && stamp > 0.0) port.time_s += stamp;
    const unsigned char status = (*message)[0];
    if (status == 0xF0) {
        on_sysex(sink, *message);
        return;
    }
    if (status >= 0xF8) {
        on_realtime(port, *message);
        return;
    }
    if (status >= 0xF1) return;  // time code and song position: not followed
    if ((status & 0xF0) == 0xC0 && message->size() >= 2 && (*message)[1] < 0x80) sink.programs.push((*message)[1]);
    // The MPE decoder always follows the channels, so a configuration message is seen even while
    // MPE is off (and switches it on).
    const MpeOutput out = port.mpe.decode(*message);
    if (out.configured) {
        sink.mpe.store(true);
        sink.configured.store(true);
    }
    if (sink.mpe.load()) {
        for (std::size_t i = 0; i < out.count; ++i) sink.cmds->push(out.cmds[i]);  // a full queue drops it
        if (out.has_controller) sink.cc.push(static_cast<std::uint16_t>(out.controller << 8 | out.value));
        return;
    }
    const Action a = decode(*message);
    if (a.kind == ActionKind::Controller) {
        sink.cc.push(static_cast<std::uint16_t>(a.controller << 8 | a.value));
    } else if (auto cmd = to_cmd(a)) {
        sink.cmds->push(*cmd);  // a full queue drops the command
    }
}

void remember_error(RtMidiError::Type /*type*/, const std::string& text, void* user) {
    *static_cast<std::string*>(user) = text;
}

RtMidi::Api pick_api() {
    std::error_code ec;
    return std::filesystem::exists("/dev/snd/seq", ec) ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
}

// The MIDI library prints its warnings (a JACK server that is not running, say) to the
// console while a client is made, before an error callback can be set; the status text and
// our own one-line messages report the same thing.
class QuietConsole {
public:
    QuietConsole() : old_(std::cerr.rdbuf(nullptr)) {}
    ~QuietConsole() { std::cerr.rdbuf(old_); }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;

private:
    std::streambuf* old_;
};

std::unique_ptr<RtMidiIn> make_client(RtMidi::Api api) {
    QuietConsole quiet;
    return std::make_unique<RtMidiIn>(api, kClientName);
}

// One input and the state its callback keeps; the port outlives the input that calls into it.
struct Connection {
    std::unique_ptr<Port> port;
    std::unique_ptr<RtMidiIn> in;
    Connection() = default;
    Connection(Connection&&) noexcept = default;
    Connection& operator=(Connection&& other) noexcept {
        in = std::move(other.in);  // the old input goes before its port
        port = std::move(other.port);
        return *this;
    }
    ~Connection() { in.reset(); }
    explicit operator bool() const noexcept { return in != nullptr; }
    // Left to the end of the process (see ~Midi).
    void abandon() noexcept {
        (void)in.release();
        (void)port.release();
    }
};

Connection new_input(RtMidi::Api api, Sink& sink) {
    Connection c;
    c.port = std::make_unique<Port>(sink);
    c.in = make_client(api);
    // System exclusive (tuning messages) and timing (external clock) are taken; active sensing is not.
    c.in->ignoreTypes(false, false, true);
    c.in->setCallback(&on_message, c.port.get());
    return c;
}

}  // namespace

struct Midi::State {
    explicit State(std::shared_ptr<CmdQueue> q) : sink(std::move(q)) {}

    Sink sink;  // declared first: outlives the connections that write to it
    RtMidi::Api api = RtMidi::UNSPECIFIED;
    mutable std::mutex status_mu;
    std::string status{kStatusIdle};
    std::mutex conn_mu;
    std::vector<Connection> connections;
    Connection virtual_in;
    // Whether the server still has one of our "vorel-in" inputs; none when it cannot be reached.
    // Each look uses a client of its own, closed straight after: a client that outlived its
    // server keeps listing the old server's ports (its port table is a mapping of the old
    // server's memory), so only a fresh one sees a restarted server as it is.
    std::optional<bool> jack_ports_alive() {
        std::unique_ptr<RtMidiOut> probe;
        try {
            QuietConsole quiet;
            probe = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "vorel-watch");
        } catch (const RtMidiError&) {
            return std::nullopt;
        }
        std::string error;
        probe->setErrorCallback(&remember_error, &error);
        unsigned count = 0;
        {
            QuietConsole quiet;
            count = probe->getPortCount();
        }
        bool ours = false;
        const std::string suffix = std::string(":") + kPortName;
        for (unsigned i = 0; i < count && !ours; ++i) {
            std::string name;
            try {
                QuietConsole quiet;
                name = probe->getPortName(i);
            } catch (const RtMidiError&) {
            }
            ours = name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
        }
        probe->setErrorCallback(nullptr, nullptr);
        if (count == 0 && !error.empty()) return std::nullopt;  // no server
        return ours;
    }

    // Closes every connection; JACK clients whose server may have gone are left behind instead.
    void drop_connections(bool leave_behind) {
        if (leave_behind) {
            for (auto& c : connections) c.abandon();
            virtual_in.abandon();
            virtual_in = Connection{};
        }
        connections.clear();
    }

    void set_status(std::string s) {
        std::lock_guard lock(status_mu);
        status = std::move(s);
    }

    void open_virtual() {
        if (virtual_in) return;
        try {
            auto c = new_input(api, sink);
            {
                QuietConsole quiet;
                c.in->openVirtualPort(kPortName);
            }
            virtual_in = std::move(c);
        } catch (const RtMidiError& e) {
            std::fprintf(stderr, "MIDI virtual input unavailable: %s\n", e.getMessage().c_str());
        }
    }

    // Connects every input port; sets the status.
    std::vector<Connection> connect_all() {
        std::vector<Connection> out;
        std::string client_error;  // outlives the probe that reports into it
        std::unique_ptr<RtMidiIn> probe;
        try {
            probe = make_client(api);
        } catch (const RtMidiError& e) {
            set_status(status_error(e.getMessage()));
            return out;
        }
        // Some layers (JACK without a server) only warn when their client cannot be made; the
        // warning comes again when ports are listed, and then the client does not exist.
        probe->setErrorCallback(&remember_error, &client_error);
        const unsigned count = probe->getPortCount();
        if (count == 0 && !client_error.empty()) {
            set_status(status_error(client_error));
            return out;
        }
        std::size_t failed = 0;
        std::string last_name;
        for (unsigned i = 0; i < count; ++i) {
            std::string name;
            try {
                name = probe->getPortName(i);
            } catch (const RtMidiError&) {
            }
            if (name.empty()) name = "unknown";
            try {
                auto c = new_input(api, sink);
                {
                    QuietConsole quiet;
                    c.in->openPort(i, kPortName);
                }
                if (!c.in->isPortOpen()) throw RtMidiError("port did not open");
                out.push_back(std::move(c));
                last_name = name;
            } catch (const RtMidiError& e) {
                std::fprintf(stderr, "MIDI port %s: %s\n", name.c_str(), e.getMessage().c_str());
                ++failed;
            }
        }
        set_status(status_after_scan(out.size(), failed, last_name));
        return out;
    }
};

Midi::Midi(std::unique_ptr<State> s) : state_(std::move(s)) {}
Midi::Midi(Midi&&) noexcept = default;
Midi& Midi::operator=(Midi&&) noexcept = default;
Midi::~Midi() {
    if (!state_) return;
    std::lock_guard lock(state_->conn_mu);
    if (state_->api == RtMidi::UNIX_JACK) {
        // JACK clients are left to the end of the process, which the server notices by itself:
        // once the server has gone away, closing one crashes inside the JACK library. Their
        // callbacks write to the sink, which goes with them.
        for (auto& c : state_->connections) c.abandon();
        state_->virtual_in.abandon();
        (void)state_.release();
        return;
    }
    state_->connections.clear();
    state_->virtual_in = Connection{};
}

std::string Midi::status() const {
    std::lock_guard lock(state_->status_mu);
    return state_->status;
}

void Midi::rescan() {
    std::lock_guard lock(state_->conn_mu);
    State& s = *state_;
    // A JACK server that went away takes our clients with it; closing them would crash.
    const bool gone = s.api == RtMidi::UNIX_JACK && (s.virtual_in || !s.connections.empty()) &&
                      s.jack_ports_alive() != std::optional<bool>(true);
    s.drop_connections(gone);
    s.open_virtual();
    s.connections = s.connect_all();
}

bool Midi::revive() {
    std::lock_guard lock(state_->conn_mu);
    State& s = *state_;
    if (s.api != RtMidi::UNIX_JACK) return false;
    const auto alive = s.jack_ports_alive();
    if (!alive || *alive) return false;  // server down (wait for it), or our input is there
    // The server is up without our input: it was restarted (or was not there at start).
    s.drop_connections(true);
    s.open_virtual();
    s.connections = s.connect_all();
    return static_cast<bool>(s.virtual_in);
}

bool Midi::pop_cc(std::uint8_t& controller, std::uint8_t& value) {
    std::uint16_t v = 0;
    if (!state_->sink.cc.pop(v)) return false;
    controller = static_cast<std::uint8_t>(v >> 8);
    value = static_cast<std::uint8_t>(v & 0xFF);
    return true;
}

std::size_t Midi::connected() const {
    std::lock_guard lock(state_->conn_mu);
    return state_->connections.size();
}

bool Midi::virtual_port_open() const {
    std::lock_guard lock(state_->conn_mu);
    return static_cast<bool>(state_->virtual_in);
}

void Midi::set_mpe(bool on) {
    const bool was = state_->sink.mpe.exchange(on);
    // Notes keep no expression from a controller that is no longer read per note.
    if (was && !on) state_->sink.cmds->push(Cmd::simple(CmdKind::ExprReset));
}

bool Midi::mpe() const { return state_->sink.mpe.load(); }

bool Midi::take_configured() { return state_->sink.configured.exchange(false); }

bool Midi::pop_program(std::uint8_t& program) { return state_->sink.programs.pop(program); }

bool Midi::pop_retune(std::uint8_t& key, double& hz) {
    Retune r{};
    if (!state_->sink.retunes.pop(r)) return false;
    key = r.key;
    hz = r.hz;
    return true;
}

double Midi::clock_bpm() const {
    const double seen = state_->sink.clock_seen.load();
    if (seen < 0.0 || steady_seconds() - seen > 1.0) return 0.0;
    return state_->sink.clock_bpm.load();
}

bool Midi::pop_transport(Transport& t) { return state_->sink.transports.pop(t); }

Midi start(std::shared_ptr<CmdQueue> cmds) {
    auto s = std::make_unique<Midi::State>(std::move(cmds));
    s->api = pick_api();
    Midi m(std::move(s));
    m.rescan();
    return m;
}

}  // namespace tessaphon::midi
