// MPE input: zones from the configuration message (RPN 6), member channels' bend (RPN 0 range,
// 48 semitones by default), pressure and slide (CC 74) as per-note expression, master-channel
// expression for every note. One decoder per input connection (it keeps channel state).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/cmd.h"

namespace tessaphon::midi {

inline constexpr double kMemberBendDefault = 48.0;  // semitones
inline constexpr double kMasterBendDefault = 2.0;

// What one message gives: up to four engine commands (a note start carries its channel's
// expression first) and, for the window, a controller.
struct MpeOutput {
    std::array<Cmd, 4> cmds{};
    std::size_t count = 0;
    bool has_controller = false;
    std::uint8_t controller = 0, value = 0;
    bool configured = false;  // a configuration message arrived: MPE should be on
    void push(const Cmd& c) noexcept { if (count < cmds.size()) cmds[count++] = c; }
};

class MpeDecoder {
public:
    MpeDecoder() noexcept;
    // One complete channel message (2 or 3 bytes). MIDI thread
    MpeOutput decode(std::span<const unsigned char> message) noexcept;

    // Zones: members of the lower zone are channels 2..1+lower (master 1), of the upper zone
    // 15-upper..15 (master 16); 0-based below. The default is a lower zone of 15 members.
    std::uint8_t lower_members() const noexcept { return lower_; }
    std::uint8_t upper_members() const noexcept { return upper_; }
    double member_bend_range(bool upper) const noexcept { return member_range_[upper]; }
    double master_bend_range(bool upper) const noexcept { return master_range_[upper]; }

private:
    enum class Role : std::uint8_t { Plain, LowerMaster, LowerMember, UpperMaster, UpperMember };
    Role role(unsigned channel) const noexcept;
    void configure(bool upper, unsigned members) noexcept;
    void rpn_data(unsigned channel, MpeOutput& out) noexcept;

    struct Channel {
        std::uint8_t note = 0xFF;  // the note it plays (0xFF: none)
        double bend = 0.0;         // semitones
        double pressure = 0.0;     // 0..1
        double slide = 0.0;        // -1..1
        std::uint16_t rpn = 0x3FFF;  // selected RPN (0x3FFF: none)
        std::uint8_t data_msb = 0;
    };
    std::array<Channel, 16> ch_{};
    std::uint8_t lower_ = 15, upper_ = 0;
    std::array<double, 2> member_range_{kMemberBendDefault, kMemberBendDefault};
    std::array<double, 2> master_range_{kMasterBendDefault, kMasterBendDefault};
};

}  // namespace tessaphon::midi
