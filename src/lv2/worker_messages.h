// What the audio thread and the host's worker thread tell each other: plain bytes, no pointers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaphon::lv2 {

enum class WorkKind : std::uint32_t {
    build_reverb = 1,  // build the requested reverb impulse (no answer: the reverb takes it)
    check_text,        // a routing or step text from outside, to be checked
    checked_text,      // the answer: the text as it is to be stored
};

// Texts longer than this are cut before checking; both texts are far shorter once valid.
inline constexpr std::uint32_t kWorkTextMax = 8192;

struct WorkText {
    WorkKind kind = WorkKind::check_text;
    std::uint32_t key = 0;     // Key
    std::uint32_t length = 0;  // bytes used in text
    char text[kWorkTextMax];
};

constexpr std::size_t work_text_size(const WorkText& m) noexcept { return offsetof(WorkText, text) + m.length; }

}  // namespace tessaphon::lv2
