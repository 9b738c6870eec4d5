// The writer thread: drains the recorder rings into WAV files and reports results.
#include "record/writer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <limits>
#include <mutex>

#include "record/write_problem.h"

namespace tessaphon::record {
namespace {

constexpr std::size_t kChunkFrames = 4096;
constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

std::uint64_t frames_in(const SpscRing<float>& ring) { return ring.size() / 2; }

}  // namespace

RecordWriter::RecordWriter(TapShared& shared, FileOpener opener)
    : shared_(shared), opener_(opener ? std::move(opener) : FileOpener(&create_writer)), buf_(2 * kChunkFrames) {}

RecordWriter::~RecordWriter() {
    // Program end: whatever is already in the rings still belongs to the open takes.
    if (rec_state_ != RecState::Idle) drain(shared_.rec_ring, rec_, rec_state_ == RecState::Stopping ? rec_.target - std::min(rec_.target, rec_.written) : kUnlimited);
    if (bounce_state_ == BounceState::Collecting) drain(shared_.bounce_ring, bounce_, kUnlimited);
    close_silently(rec_);
    close_silently(bounce_);
}

void RecordWriter::pass() {
    // The ring sizes are read before each look at the control queue. Frames counted while the
    // queue was still empty were pushed before any later stop or start message, so they belong
    // to the take that is running now; later frames wait for the next pass.
    std::uint64_t rec_safe = 0, bounce_safe = 0;
    RecCtl m;
    for (;;) {
        rec_safe = frames_in(shared_.rec_ring);
        bounce_safe = frames_in(shared_.bounce_ring);
        if (!shared_.control.pop(m)) break;
        handle(m);
    }

    if (rec_state_ == RecState::Recording) {
        drain(shared_.rec_ring, rec_, rec_safe);
    } else if (rec_state_ == RecState::Stopping) {
        drain(shared_.rec_ring, rec_, rec_.target - std::min(rec_.target, rec_.written));
        if (rec_.written >= rec_.target) finish_rec();
    }

    if (bounce_state_ == BounceState::Collecting) {
        drain(shared_.bounce_ring, bounce_, bounce_safe);
    } else if (bounce_state_ != BounceState::Idle) {
        drain(shared_.bounce_ring, bounce_, bounce_.target - std::min(bounce_.target, bounce_.written));
        if (bounce_.written >= bounce_.target) finish_bounce();
    }
}

void RecordWriter::handle(const RecCtl& m) {
    switch (m.kind) {
    case RecCtlKind::StartRec:
        if (rec_state_ == RecState::Stopping) {
            // The previous take's frames all precede this message: finish and report it first
            // instead of letting its tail spill into the new file.
            drain(shared_.rec_ring, rec_, rec_.target - std::min(rec_.target, rec_.written));
            finish_rec();
        } else if (rec_state_ == RecState::Recording) {
            close_silently(rec_);
        }
        open(rec_, "vorel-", m.rate);
        rec_state_ = RecState::Recording;
        break;
    case RecCtlKind::StopRec:
        if (rec_state_ == RecState::Recording) {
            rec_.target = m.frames;
            rec_state_ = RecState::Stopping;
        } else if (rec_state_ == RecState::Idle) {
            discard(shared_.rec_ring, m.frames);  // its start message was lost: drop the take's frames
        }
        break;
    case RecCtlKind::StartBounce:
        if (bounce_state_ == BounceState::Finishing || bounce_state_ == BounceState::Cancelled) {
            drain(shared_.bounce_ring, bounce_, bounce_.target - std::min(bounce_.target, bounce_.written));
            finish_bounce();
        } else if (bounce_state_ == BounceState::Collecting) {
            close_silently(bounce_);
        }
        open(bounce_, "vorel-loop-", m.rate);
        bounce_bars_ = m.bars;
        bounce_length_ = m.frames;
        bounce_state_ = BounceState::Collecting;
        break;
    case RecCtlKind::BounceDone:
    case RecCtlKind::BounceCancel:
        if (bounce_state_ == BounceState::Collecting) {
            bounce_.target = m.frames;
            bounce_state_ = m.kind == RecCtlKind::BounceDone ? BounceState::Finishing : BounceState::Cancelled;
        } else if (bounce_state_ == BounceState::Idle) {
            discard(shared_.bounce_ring, m.frames);
        }
        break;
    }
}

std::uint64_t RecordWriter::drain(SpscRing<float>& ring, Take& take, std::uint64_t limit) {
    std::uint64_t moved = 0;
    while (moved < limit) {
        const std::uint64_t want = std::min<std::uint64_t>({limit - moved, kChunkFrames, frames_in(ring)});
        if (want == 0) break;
        const std::size_t got = ring.pop_into(buf_.data(), static_cast<std::size_t>(2 * want)) / 2;
        if (take.file && !take.write_failed && !take.file->file.write_frames(buf_.data(), got)) take.write_failed = true;
        take.written += got;
        moved += got;
    }
    return moved;
}

std::uint64_t RecordWriter::discard(SpscRing<float>& ring, std::uint64_t frames) {
    const std::uint64_t n = std::min(frames, frames_in(ring));
    return ring.discard(static_cast<std::size_t>(2 * n)) / 2;
}

void RecordWriter::open(Take& take, const char* prefix, std::uint32_t rate) {
    take = Take{};
    take.rate = rate;
    take.file = opener_(prefix, rate);
    if (!take.file) std::fprintf(stderr, "recorder: could not create a file for %s take\n", prefix);
}

void RecordWriter::close_silently(Take& take) {
    if (take.file) take.file->file.close();
    take.file.reset();
}

void RecordWriter::finish_rec() {
    RecResult result{{}, rec_.written, {}};
    if (rec_.file) {
        WavFile& file = rec_.file->file;
        const bool closed = file.close();
        // A take cut short by its disk keeps what reached the file before the failed write.
        if (rec_.write_failed) result.frames = file.frames_written();
        if (closed && result.frames >= kMinKeptFrames) result.path = rec_.file->path;
        else std::remove(rec_.file->path.c_str());
        if (rec_.write_failed) {
            result.problem = take_write_problem(file.write_error(), result.path.empty() ? 0 : result.frames, rec_.rate,
                                                folder_for_people(rec_.file->path));
            std::fprintf(stderr, "recorder: %s\n", result.problem.c_str());
        }
    }
    shared_.rec_results.push(std::move(result));  // a full queue drops the newest
    rec_ = Take{};
    rec_state_ = RecState::Idle;
}

void RecordWriter::finish_bounce() {
    std::string path;
    if (bounce_.file) {
        NewFile& f = *bounce_.file;
        if (bounce_state_ == BounceState::Finishing) {
            // Frames the full ring refused become silence at the end: the loop stays sample-exact.
            bool ok = !bounce_.write_failed;
            if (bounce_.written < bounce_length_) ok = f.file.write_silence(bounce_length_ - bounce_.written) && ok;
            if (f.file.close() && ok) path = f.path;
            else std::remove(f.path.c_str());
        } else {
            f.file.close();
            std::remove(f.path.c_str());
        }
    }
    shared_.bounce_results.push(BounceResult{path, bounce_length_, bounce_bars_});
    bounce_ = Take{};
    bounce_state_ = BounceState::Idle;
}

bool RecordWriter::idle() const {
    return rec_state_ == RecState::Idle && bounce_state_ == BounceState::Idle && shared_.control.size() == 0;
}

void run_writer(TapShared& shared, std::stop_token stop) {
    // While a take is open the rings are drained every 4 ms. Idle, the look for a start message
    // backs off to every 100 ms: the audio thread cannot signal (a system call), and the
    // recording ring holds about 2.7 s, so the first pass still finds every frame. A stop request
    // ends the wait at once.
    constexpr auto kBusy = std::chrono::milliseconds(4);
    constexpr auto kIdle = std::chrono::milliseconds(100);
    RecordWriter writer(shared);
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock<std::mutex> lock(mutex);
    auto poll = kBusy;
    while (!stop.stop_requested()) {
        writer.pass();
        poll = writer.idle() ? std::min<std::chrono::milliseconds>(poll * 2, kIdle) : kBusy;
        stopped.wait_for(lock, stop, poll, [] { return false; });
    }
}

TapEnds open_taps() {
    // A file-size limit (ulimit -f) must end a take as a failed write (EFBIG), not end the
    // program with SIGXFSZ.
    std::signal(SIGXFSZ, SIG_IGN);
    return Taps::create(&run_writer);
}

}  // namespace tessaphon::record
