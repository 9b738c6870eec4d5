// The messages between the plugin's UI module (in the host) and the window it starts (a child
// process), and their wire form: a 32-bit little-endian body length, then the body (a kind byte,
// a 32-bit index, the payload). Both ends read with a decoder that takes bytes as they come and
// refuses anything malformed, so a stray or hostile byte stream ends the link instead of
// misreading it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tessaphon::lv2 {

enum class LinkKind : std::uint8_t {
    port = 1,    // a control port's value (index: port number, both ways)
    text = 2,    // a text patch property (index: catalogue key, both ways)
    midi = 3,    // one short MIDI message for the plugin's event input (window to host)
    synced = 4,  // host to window: every value known so far has been sent
};

struct LinkMessage {
    LinkKind kind = LinkKind::port;
    std::uint32_t index = 0;
    float value = 0.0f;  // port
    std::string bytes;   // text; midi (1 to 3 bytes)

    static LinkMessage port(std::uint32_t port, float v) { return {LinkKind::port, port, v, {}}; }
    static LinkMessage text(std::uint32_t key, std::string t) { return {LinkKind::text, key, 0.0f, std::move(t)}; }
    static LinkMessage midi(std::string b) { return {LinkKind::midi, 0, 0.0f, std::move(b)}; }
    static LinkMessage synced() { return {LinkKind::synced, 0, 0.0f, {}}; }
    bool operator==(const LinkMessage&) const = default;
};

// Longest body either end accepts (a routing text is at most a few hundred bytes).
inline constexpr std::size_t kLinkMaxBody = 16384;
inline constexpr std::size_t kLinkHeader = 4;  // the length
inline constexpr std::size_t kLinkBodyHead = 5;  // kind + index

// Appends the wire form; false (nothing appended) when the message cannot be sent as it is
// (a text too long, a MIDI message of the wrong size).
bool encode(const LinkMessage& m, std::string& out);

class LinkDecoder {
public:
    void feed(const char* data, std::size_t size);
    // The next whole message; none while incomplete, and for good once the stream is broken.
    std::optional<LinkMessage> next();
    bool broken() const noexcept { return broken_; }

private:
    std::string buf_;
    std::size_t pos_ = 0;
    bool broken_ = false;
};

}  // namespace tessaphon::lv2
