// One end of the link over a connected stream socket: non-blocking both ways, so neither the
// host's UI thread nor the window ever waits on the other. Outgoing bytes the socket does not take
// at once stay queued for the next flush; a peer that stops reading for good (the queue past
// kMaxQueued) counts as gone. Writes never raise SIGPIPE in the host.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "lv2/ui_link/link_message.h"

namespace tessaphon::lv2 {

class LinkChannel {
public:
    static constexpr std::size_t kMaxQueued = std::size_t{4} << 20;

    LinkChannel() = default;
    // Takes the descriptor (closed with the channel) and makes it non-blocking.
    explicit LinkChannel(int fd);
    ~LinkChannel();
    LinkChannel(LinkChannel&& other) noexcept;
    LinkChannel& operator=(LinkChannel&& other) noexcept;
    LinkChannel(const LinkChannel&) = delete;
    LinkChannel& operator=(const LinkChannel&) = delete;

    // Open until the peer closes, breaks the stream or stops reading; then every call is a no-op.
    bool open() const noexcept { return fd_ >= 0; }
    int fd() const noexcept { return fd_; }

    // Queues the message and writes what the socket takes.
    void send(const LinkMessage& m);
    // Writes queued bytes; false once the channel is closed.
    bool flush();
    // Appends every whole message that has arrived; false once the channel is closed (the
    // messages read before the end are still appended).
    bool receive(std::vector<LinkMessage>& out);
    std::size_t queued() const noexcept { return out_.size(); }
    void close();

private:
    int fd_ = -1;
    LinkDecoder in_;
    std::string out_;
};

}  // namespace tessaphon::lv2
