// MIDI input: connects every input port, turns notes and wheels into engine commands.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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

    struct State;

private:
    friend Midi start(std::shared_ptr<CmdQueue> cmds);
    explicit Midi(std::unique_ptr<State> s);
    std::unique_ptr<State> state_;
};

// Picks the sequencer (ALSA when /dev/snd/seq exists, else JACK) and connects every port.
Midi start(std::shared_ptr<CmdQueue> cmds);

}  // namespace tessaphon::midi
