// The writer thread "vorel-writer": drains the recorder rings into WAV files and reports results.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "record/create_writer.h"
#include "rt/taps.h"

namespace tessaphon::record {

inline constexpr std::uint64_t kMinKeptFrames = 50;  // shorter takes are deleted

// Opens a new file for a prefix and rate; create_writer by default.
using FileOpener = std::function<std::optional<NewFile>(const std::string& prefix, std::uint32_t rate)>;

// One writer's state. pass() is one turn of the loop; run_writer repeats it every 4 ms while a
// take is open and less often while idle.
class RecordWriter {
public:
    explicit RecordWriter(TapShared& shared, FileOpener opener = {});
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;
    ~RecordWriter();  // closes any open file with its header finished

    void pass();
    // No take open and no control message waiting: nothing for the next pass to do.
    bool idle() const;

private:
    enum class RecState : std::uint8_t { Idle, Recording, Stopping };
    enum class BounceState : std::uint8_t { Idle, Collecting, Finishing, Cancelled };

    struct Take {
        std::optional<NewFile> file;
        std::uint64_t written = 0;
        std::uint64_t target = 0;
        std::uint32_t rate = 0;
        bool write_failed = false;  // nothing more is written once a write failed (disk full, ...)
    };

    void handle(const RecCtl& m);
    // Moves up to `limit` frames from the ring into the take's file (or nowhere); returns the count.
    std::uint64_t drain(SpscRing<float>& ring, Take& take, std::uint64_t limit);
    std::uint64_t discard(SpscRing<float>& ring, std::uint64_t frames);
    void open(Take& take, const char* prefix, std::uint32_t rate);
    void finish_rec();
    void finish_bounce();
    static void close_silently(Take& take);

    TapShared& shared_;
    FileOpener opener_;
    std::vector<float> buf_;
    Take rec_, bounce_;
    RecState rec_state_ = RecState::Idle;
    BounceState bounce_state_ = BounceState::Idle;
    std::uint32_t bounce_bars_ = 0;
    std::uint64_t bounce_length_ = 0;
};

// The loop of thread "vorel-writer" (for Taps::create).
void run_writer(TapShared& shared, std::stop_token stop);

// Taps with the writer thread running.
TapEnds open_taps();

}  // namespace tessaphon::record
