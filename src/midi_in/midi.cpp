// MIDI input over RtMidi: port scanning, connections and the receive callback.
#include "midi_in/midi.h"

#include <RtMidi.h>

#include <iostream>
#include <boost/lockfree/queue.hpp>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

#include "midi_in/decode.h"

namespace tessaphon::midi {

namespace {

// What the receive callbacks write to; lives as long as any connection.
struct Sink {
    explicit Sink(std::shared_ptr<CmdQueue> q) : cmds(std::move(q)) {}
    std::shared_ptr<CmdQueue> cmds;
    // Unbounded: grows on the MIDI thread when the window falls behind; never blocks.
    boost::lockfree::queue<std::uint16_t> cc{64};
};

// MIDI thread.
void on_message(double /*stamp*/, std::vector<unsigned char>* message, void* user) {
    if (message == nullptr || user == nullptr) return;
    Sink& sink = *static_cast<Sink*>(user);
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

std::unique_ptr<RtMidiIn> new_input(RtMidi::Api api, Sink& sink) {
    auto in = make_client(api);
    in->ignoreTypes(true, true, true);
    in->setCallback(&on_message, &sink);
    return in;
}

}  // namespace

struct Midi::State {
    explicit State(std::shared_ptr<CmdQueue> q) : sink(std::move(q)) {}

    Sink sink;  // declared first: outlives the connections that write to it
    RtMidi::Api api = RtMidi::UNSPECIFIED;
    mutable std::mutex status_mu;
    std::string status{kStatusIdle};
    std::mutex conn_mu;
    std::vector<std::unique_ptr<RtMidiIn>> connections;
    std::unique_ptr<RtMidiIn> virtual_in;

    void set_status(std::string s) {
        std::lock_guard lock(status_mu);
        status = std::move(s);
    }

    void open_virtual() {
        if (virtual_in) return;
        try {
            auto in = new_input(api, sink);
            {
                QuietConsole quiet;
                in->openVirtualPort(kPortName);
            }
            virtual_in = std::move(in);
        } catch (const RtMidiError& e) {
            std::fprintf(stderr, "MIDI virtual input unavailable: %s\n", e.getMessage().c_str());
        }
    }

    // Connects every input port; sets the status.
    std::vector<std::unique_ptr<RtMidiIn>> connect_all() {
        std::vector<std::unique_ptr<RtMidiIn>> out;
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
                auto in = new_input(api, sink);
                {
                    QuietConsole quiet;
                    in->openPort(i, kPortName);
                }
                if (!in->isPortOpen()) throw RtMidiError("port did not open");
                out.push_back(std::move(in));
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
        for (auto& in : state_->connections) (void)in.release();
        (void)state_->virtual_in.release();
        (void)state_.release();
        return;
    }
    state_->connections.clear();
    state_->virtual_in.reset();
}

std::string Midi::status() const {
    std::lock_guard lock(state_->status_mu);
    return state_->status;
}

void Midi::rescan() {
    std::lock_guard lock(state_->conn_mu);
    state_->connections.clear();
    state_->open_virtual();
    state_->connections = state_->connect_all();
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
    return state_->virtual_in != nullptr;
}

Midi start(std::shared_ptr<CmdQueue> cmds) {
    auto s = std::make_unique<Midi::State>(std::move(cmds));
    s->api = pick_api();
    Midi m(std::move(s));
    m.rescan();
    return m;
}

}  // namespace tessaphon::midi
