// Plain words for a take that could not be written to the end (disk full, file too large, a
// failing disk): what happened, what was kept, and what to try.
#pragma once

#include <cstdint>
#include <string>

namespace tessaphon::record {

// `error` is the errno of the failed write; `kept_frames` what the kept file holds (0 when nothing
// could be kept); `folder` the recordings folder as people read it (e.g. "~/Music/vorel").
std::string take_write_problem(int error, std::uint64_t kept_frames, std::uint32_t rate, const std::string& folder);

// The folder holding `path`, with the home folder written as "~".
std::string folder_for_people(const std::string& path);

}  // namespace tessaphon::record
