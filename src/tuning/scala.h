// Scala scale (.scl) and keyboard mapping (.kbm) files: parsing and the key table they give.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tuning/tuning_table.h"

namespace tessaphon {

// Files are small text files; anything longer is not a scale.
inline constexpr std::size_t kMaxScalaBytes = 1 << 20;
inline constexpr std::size_t kMaxScaleNotes = 4096;

// A parse failure: the 1-based line it was found on (0: the file as a whole) and what is wrong.
struct ScalaError {
    std::size_t line = 0;
    std::string message;
};

struct Scale {
    std::string description;    // the file's first line, made printable
    std::vector<double> cents;  // degrees 1..n; the last one is the period (the formal octave)
};

// Where the scale's degrees land on the keyboard. The defaults are a linear mapping with key 60 on
// degree 0 at the 12-TET middle C, so a 12-note equal scale reproduces standard tuning.
struct KeyMapping {
    std::size_t size = 0;                   // 0: every key is the next degree
    int first_key = 0, last_key = 127;
    int middle_key = 60;                    // key of degree 0
    int reference_key = 60;
    double reference_hz = 261.6255653005986;
    std::size_t octave_degree = 0;          // degree one repetition of the pattern spans (0: the period)
    std::vector<std::optional<std::size_t>> degrees;  // size entries; empty = unmapped ("x")
};

std::variant<Scale, ScalaError> parse_scl(std::string_view text);
std::variant<KeyMapping, ScalaError> parse_kbm(std::string_view text);

// The frequency of every key; an error when the mapping names a degree beyond the scale or its
// reference key is unmapped.
std::variant<TuningTable, ScalaError> tuning_from(const Scale& scale, const KeyMapping& mapping);

// A scale and mapping read from files, ready to install.
struct LoadedTuning {
    TuningTable table;
    std::string description;  // for the window: the scale's description, or its file name
};

// Reads and parses both files (no .kbm: the default mapping). The error is one line naming the file
// and, where there is one, the line: "FILE:LINE: what is wrong".
std::variant<LoadedTuning, std::string> load_tuning(const std::string& scl_path, const std::string& kbm_path = {});

}  // namespace tessaphon
