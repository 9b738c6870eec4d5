// MPE decoding: channel roles, expression per note and the two RPNs that set it up.
#include "midi_in/mpe.h"

#include <algorithm>

namespace tessaphon::midi {

namespace {
// Turns one raw MIDI channel message at a time into engine commands, plus at most one controller
// for the window. Decoding first finds the channel's role from the current zone sizes, and the
// role decides whether expression reaches one note, all notes or the plain controls. Each channel
// remembers its last note, expression and selected RPN between messages, so messages must be
// decoded in arrival order. Data entry can resize the zones, which changes the roles later
// messages get.
constexpr unsigned kRpnBendRange = 0x0000;
constexpr unsigned kRpnMpeConfig = 0x0006;
}  // namespace

MpeDecoder::MpeDecoder() noexcept = default;

// A zone with 0 members has no master either. With upper_ = 3, channels 12..14 are members and 15
// is the master.
MpeDecoder::Role MpeDecoder::role(unsigned c) const noexcept {
    if (lower_ > 0 && c == 0) return Role::LowerMaster;
    if (lower_ > 0 && c >= 1 && c <= lower_) return Role::LowerMember;
    if (upper_ > 0 && c == 15) return Role::UpperMaster;
    if (upper_ > 0 && c < 15 && c >= 15u - upper_) return Role::UpperMember;
    return Role::Plain;
}

void MpeDecoder::configure(bool upper, unsigned members) noexcept {
    members = std::min(members, 15u);
    // The newer zone wins where the two would overlap (15 members leave no room for the other).
    if (upper) {
        upper_ = static_cast<std::uint8_t>(members);
        // Two masters leave 14 channels to share: with 10 lower members, asking for 6 upper ones
        // cuts the lower zone to 8.
        if (lower_ + upper_ > 14) lower_ = static_cast<std::uint8_t>(upper_ >= 14 ? 0 : 14 - upper_);
    } else {
        lower_ = static_cast<std::uint8_t>(members);
        if (lower_ + upper_ > 14) upper_ = static_cast<std::uint8_t>(lower_ >= 14 ? 0 : 14 - lower_);
    }
    // A new zone layout resets its bend ranges, so a custom range has to arrive after the
    // configuration message.
    member_range_[upper] = kMemberBendDefault;
    master_range_[upper] = kMasterBendDefault;
}

void MpeDecoder::rpn_data(unsigned c, MpeOutput& out) noexcept {
    const Channel& s = ch_[c];
    const Role r = role(c);
    // The channel number decides here, not the role: by default channel 15 is a lower member, yet
    // it can still set up the upper zone.
    if (s.rpn == kRpnMpeConfig && (c == 0 || c == 15)) {
        configure(c == 15, s.data_msb);
        out.configured = true;
    } else if (s.rpn == kRpnBendRange) {
        const double semis = std::min<double>(s.data_msb, 96.0);
        const bool upper = r == Role::UpperMaster || r == Role::UpperMember;
        // One member channel sets the range for its whole zone. Bends already stored keep their
        // semitones until the next bend message.
        if (r == Role::LowerMember || r == Role::UpperMember) member_range_[upper] = semis;
        else master_range_[upper] = semis;  // a plain channel sets the master range too
    }
}

MpeOutput MpeDecoder::decode(std::span<const unsigned char> m) noexcept {
    MpeOutput out;
    if (m.empty() || m[0] < 0x80 || m[0] >= 0xF0) return out;
    const unsigned kind = m[0] & 0xF0u, c = m[0] & 0x0Fu;
    const bool two_bytes = kind == 0xC0 || kind == 0xD0;
    if (m.size() < (two_bytes ? 2u : 3u)) return out;
    const unsigned d1 = m[1], d2 = two_bytes ? 0u : m[2];
    if (d1 > 0x7F || d2 > 0x7F) return out;
    Channel& s = ch_[c];
    const Role r = role(c);
    const bool member = r == Role::LowerMember || r == Role::UpperMember;
    const bool master = r == Role::LowerMaster || r == Role::UpperMaster;
    const bool upper = r == Role::UpperMaster || r == Role::UpperMember;
    const auto note = static_cast<std::uint8_t>(d1);

    switch (kind) {
    case 0x90:
        if (d2 > 0) {
            if (member) {
                // The note takes the expression its channel already carries.
                s.note = note;
                // Expression goes ahead of the key-down so the note starts with it; these four
                // commands fill MpeOutput exactly.
                out.push(Cmd::note_expr(note, ExprSource::Bend, s.bend));
                out.push(Cmd::note_expr(note, ExprSource::Pressure, s.pressure));
                out.push(Cmd::note_expr(note, ExprSource::Slide, s.slide));
            }
            out.push(Cmd::key_down(note, static_cast<float>(d2) / 127.0f));
            break;
        }
        // A note-on with velocity 0 is a release.
        [[fallthrough]];
    case 0x80:
        // Releasing an older note leaves the channel's newer one tracked: after 60 then 64,
        // letting go of 60 keeps expression on 64.
        if (member && s.note == note) s.note = 0xFF;
        out.push(Cmd::key_up(note));
        break;
    case 0xA0:  // polyphonic pressure: that note's pressure, on any channel of a zone
        if (member || master) out.push(Cmd::note_expr(note, ExprSource::Pressure, static_cast<double>(d2) / 127.0));
        break;
    case 0xD0: {
        const double p = static_cast<double>(d1) / 127.0;
        if (member) {
            // Stored even when no note sounds, for the next key-down to pick up.
            s.pressure = p;
            if (s.note != 0xFF) out.push(Cmd::note_expr(s.note, ExprSource::Pressure, p));
        } else if (master) {
            out.push(Cmd::note_expr(kAllNotes, ExprSource::Pressure, p));
        }
        break;
    }
    case 0xE0: {
        // 14-bit value centred on 8192: d2 = 96, d1 = 0 gives 0.5, which is 24 semitones at a
        // member range of 48.
        const double v = (static_cast<double>(d2 * 128 + d1) - 8192.0) / 8192.0;
        if (member) {
            s.bend = v * member_range_[upper];
            if (s.note != 0xFF) out.push(Cmd::note_expr(s.note, ExprSource::Bend, s.bend));
        } else {
            out.push(Cmd::pitch_bend(static_cast<float>(v * master_range_[upper])));
        }
        break;
    }
    case 0xB0:
        switch (d1) {
        // Each half replaces only its own 7 bits, so 101 and 100 may come in either order. Both at
        // 127 give 0x3FFF, which matches no handled RPN.
        case 101: s.rpn = static_cast<std::uint16_t>((d2 << 7) | (s.rpn & 0x7F)); return out;
        case 100: s.rpn = static_cast<std::uint16_t>((s.rpn & 0x3F80) | d2); return out;
        case 6:
            s.data_msb = static_cast<std::uint8_t>(d2);
            rpn_data(c, out);
            return out;
        case 38: return out;  // cents of a bend range: whole semitones are kept
        case 74: {
            // 64 is the centre and 127 gives 1; 0 would give -64/63, hence the clamp.
            const double slide = std::clamp((static_cast<double>(d2) - 64.0) / 63.0, -1.0, 1.0);
            if (member) {
                s.slide = slide;
                if (s.note != 0xFF) out.push(Cmd::note_expr(s.note, ExprSource::Slide, slide));
                return out;
            }
            if (master) {
                out.push(Cmd::note_expr(kAllNotes, ExprSource::Slide, slide));
                return out;
            }
            // On a plain channel, 74 is an ordinary controller and goes on to the window below.
            break;
        }
        default: break;
        }
        if (d1 == 1) {
            out.push(Cmd::mod_wheel(static_cast<float>(d2) / 127.0f));
        } else {
            out.has_controller = true;
            out.controller = static_cast<std::uint8_t>(d1);
            out.value = static_cast<std::uint8_t>(d2);
        }
        break;
    default: break;
    }
    return out;
}

}  // namespace tessaphon::midi
