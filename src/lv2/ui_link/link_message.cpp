// Wire form of the link messages.
#include "lv2/ui_link/link_message.h"

#include <bit>
#include <cstring>

namespace tessaphon::lv2 {

namespace {

// Shifting fixes the byte order whatever the machine's own: 0x00000105 goes out as 05 01 00 00.
void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t get_u32(const char* p) {
    std::uint32_t v = 0;
    // The cast through unsigned char stops a byte of 0x80 or more from being sign-extended over
    // the higher bytes.
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

// Encoder and decoder share these limits, so what one end agrees to send the other accepts. A text
// may have 16384 - 5 = 16379 bytes.
bool payload_fits(LinkKind kind, std::size_t size) {
    switch (kind) {
        case LinkKind::port: return size == 4;
        case LinkKind::text: return size <= kLinkMaxBody - kLinkBodyHead;
        case LinkKind::midi: return size >= 1 && size <= 3;
        case LinkKind::synced: return size == 0;
    }
    return false;
}

}  // namespace

bool encode(const LinkMessage& m, std::string& out) {
    const std::size_t payload = m.kind == LinkKind::port ? 4 : m.bytes.size();
    if (!payload_fits(m.kind, payload)) return false;
    // The length leaves out its own four bytes: a port message says 5 + 4 = 9 and takes 13 on the
    // wire.
    put_u32(out, static_cast<std::uint32_t>(kLinkBodyHead + payload));
    out += static_cast<char>(m.kind);
    put_u32(out, m.index);
    if (m.kind == LinkKind::port)
        put_u32(out, std::bit_cast<std::uint32_t>(m.value));
    else
        out += m.bytes;
    return true;
}

void LinkDecoder::feed(const char* data, std::size_t size) {
    if (broken_) return;
    // Drop what has been read before growing, so the buffer holds at most one message and a bit.
    if (pos_ > 0 && pos_ >= buf_.size() / 2) {
        buf_.erase(0, pos_);
        pos_ = 0;
    }
    buf_.append(data, size);
}

std::optional<LinkMessage> LinkDecoder::next() {
    // pos_ moves only past bytes known to be there, so this subtraction cannot wrap.
    if (broken_ || buf_.size() - pos_ < kLinkHeader) return std::nullopt;
    const std::uint32_t body = get_u32(buf_.data() + pos_);
    // The length is judged before its body is awaited, so an impossible one breaks the stream at
    // once instead of letting the buffer grow towards it.
    if (body < kLinkBodyHead || body > kLinkMaxBody) {
        broken_ = true;
        return std::nullopt;
    }
    if (buf_.size() - pos_ < kLinkHeader + body) return std::nullopt;
    const char* p = buf_.data() + pos_ + kLinkHeader;
    const auto kind = static_cast<LinkKind>(static_cast<unsigned char>(p[0]));
    const std::size_t payload = body - kLinkBodyHead;
    // The cast above lets through any byte value, so the kind is checked before it is used.
    const bool known = kind == LinkKind::port || kind == LinkKind::text || kind == LinkKind::midi || kind == LinkKind::synced;
    if (!known || !payload_fits(kind, payload)) {
        broken_ = true;
        return std::nullopt;
    }
    LinkMessage m;
    m.kind = kind;
    m.index = get_u32(p + 1);
    if (kind == LinkKind::port)
        m.value = std::bit_cast<float>(get_u32(p + kLinkBodyHead));
    else
        m.bytes.assign(p + kLinkBodyHead, payload);
    pos_ += kLinkHeader + body;
    return m;
}

}  // namespace tessaphon::lv2
