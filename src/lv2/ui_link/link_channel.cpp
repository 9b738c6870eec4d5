// Non-blocking socket end of the link.
#include "lv2/ui_link/link_channel.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tessaphon::lv2 {

// A negative descriptor skips the setup and leaves the channel closed. The current flags are read
// first so that O_NONBLOCK is added to them instead of replacing them.
LinkChannel::LinkChannel(int fd) : fd_(fd) {
    if (fd_ >= 0) {
        const int flags = fcntl(fd_, F_GETFL);
        fcntl(fd_, F_SETFL, (flags < 0 ? 0 : flags) | O_NONBLOCK);
    }
}

LinkChannel::~LinkChannel() { close(); }

// The source is left with -1, so its destructor has nothing to close and the descriptor keeps a
// single owner.
LinkChannel::LinkChannel(LinkChannel&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), in_(std::move(other.in_)), out_(std::move(other.out_)) {}

LinkChannel& LinkChannel::operator=(LinkChannel&& other) noexcept {
    // Without this test a self-move would close the very descriptor it is meant to keep.
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        in_ = std::move(other.in_);
        out_ = std::move(other.out_);
    }
    return *this;
}

void LinkChannel::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    out_.clear();
}

void LinkChannel::send(const LinkMessage& m) {
    if (fd_ < 0) return;
    encode(m, out_);
    // The limit counts the backlog plus the message just encoded, before any attempt to write it.
    if (out_.size() > kMaxQueued) {
        close();  // the peer has not read for megabytes: it is stuck
        return;
    }
    flush();
}

bool LinkChannel::flush() {
    // done runs over partial writes, so the sent bytes are erased once at the end and not after
    // each write.
    std::size_t done = 0;
    while (fd_ >= 0 && done < out_.size()) {
        const ssize_t n = ::send(fd_, out_.data() + done, out_.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            close();
            return false;
        }
    }
    if (fd_ >= 0) out_.erase(0, done);
    return fd_ >= 0;
}

bool LinkChannel::receive(std::vector<LinkMessage>& out) {
    char buf[8192];
    while (fd_ >= 0) {
        const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            in_.feed(buf, static_cast<std::size_t>(n));
            while (auto m = in_.next()) out.push_back(std::move(*m));
            // Whole messages ahead of the malformed one are already in out; closing sets fd_ to
            // -1, which ends the loop.
            if (in_.broken()) close();
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            close();  // end of stream or an error
        }
    }
    return fd_ >= 0;
}

}  // namespace tessaphon::lv2
