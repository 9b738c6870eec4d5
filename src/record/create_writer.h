// Opening a new recording file: folder choice, temporary-folder fallbacks, collision-free names.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "record/wav_file.h"

namespace tessaphon::record {

// Where files may go. `home` is empty when HOME is unset (or empty).
struct Places {
    std::optional<std::string> home;
    std::string temp;
};

// HOME and the system temporary folder (TMPDIR, else /tmp).
Places places_from_env();

struct NewFile {
    WavFile file;
    std::string path;
};

// Opens prefix + stamp + ".wav" in HOME/Music/vorel (created when missing), else in the
// temporary folder; when creating the file fails there, tries the temporary folder once.
// An existing file is never replaced: "-2", "-3", ... go before ".wav" until the name is free.
std::optional<NewFile> create_writer(const std::string& prefix, std::uint32_t rate);
std::optional<NewFile> create_writer_at(const Places& places, const std::string& prefix,
                                        std::uint32_t rate, std::time_t now);

// The folder for recordings under a home folder.
std::string music_folder(const std::string& home);

}  // namespace tessaphon::record
