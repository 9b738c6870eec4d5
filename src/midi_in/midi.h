// MIDI input: connects every input port, turns notes and wheels into engine commands.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "midi_in/clock_in.h"
#include "rt/cmd_queue.h"

namespace tessaphon::midi {

inline constexpr const char* kClientName = "vorel";
inline constexpr const char* kPortName = "vorel-in";

// Owned by the window thread. Notes, pitch bend and the modulation wheel go straight to the
// engine's command queue from the MIDI thread; other controllers wait in an unbounded channel
// for the window. Besides one connection per input port there is a virtual input "vorel-in"
// that other programs can route into.
class Midi {
public:
    Midi(Midi&&) noexcept;
    Midi& operator=(Midi&&) noexcept;
    ~Midi();  // closes every connection

    // Connection state for the window; safe to call any time.
    std::string status() const;
    // Closes every connection and connects again (ports plugged in since are found).
    void rescan();
    // The oldest pending (controller, value) pair, if any.
    bool pop_cc(std::uint8_t& controller, std::uint8_t& value);
    // Ports connected by the last scan (not counting the virtual input).
    std::size_t connected() const;
    bool virtual_port_open() const;

    // MPE: member channels' bend, pressure and slide go to their own notes. Off by default; an
    // MPE configuration message from a controller switches it on (`take_configured` reports that
    // once, so the window can show and remember it).
    void set_mpe(bool on);
    bool mpe() const;
    bool take_configured();

    // Program change numbers (0..127), oldest first; from any channel.
    bool pop_program(std::uint8_t& program);
    // Keys the MIDI Tuning Standard messages retuned (Hz), oldest first, so the window's copy of
    // the tuning follows the engine's.
    bool pop_retune(std::uint8_t& key, double& hz);

    // External clock: the smoothed tempo of incoming timing clocks (0 before any or after a
    // second without one) and the transport messages, oldest first. Always followed; whether it
    // drives the tempo is the window's choice.
    double clock_bpm() const;
    bool pop_transport(Transport& t);

    // JACK only: notices a server that went away and came back (a restart) and opens the
    // virtual input and the connections again; does nothing while the server is down or on
    // other layers. Window thread, every few seconds. True when it reopened them.
    bool revive();

    struct State;

private:
    friend Midi start(std::shared_ptr<CmdQueue> cmds);
    explicit Midi(std::unique_ptr<State> s);
    std::unique_ptr<State> state_;
};

// Picks the sequencer (ALSA when /dev/snd/seq exists, else JACK) and connects every port.
Midi start(std::shared_ptr<CmdQueue> cmds);

}  // namespace tessaphon::midi
