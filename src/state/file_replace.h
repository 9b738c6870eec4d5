// Replacing a small file whole: readers see the old text or the new, never a mix, and a failed
// write leaves the old file and no temporary behind.
#pragma once

#include <string>
#include <string_view>

namespace tessaphon::state {

// Writes every byte of `data` to `fd`, resuming after interrupted and partial writes.
bool write_all(int fd, std::string_view data);

enum class Durability { flushed, cached };

// Writes `text` to a temporary beside `path` (named after the process, so two instances never share
// one) and renames it over `path`. `flushed` syncs the data first, for files the user relies on
// (settings, progress); `cached` is for outside-script dumps rewritten every few frames.
bool replace_file(const std::string& path, std::string_view text, Durability durability);

}  // namespace tessaphon::state
