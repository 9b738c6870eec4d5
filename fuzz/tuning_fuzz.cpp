// Tuning input: Scala scale and keyboard-mapping text (split at the first zero byte) and MTS
// system-exclusive bytes. Whatever arrives parses to an error with a line inside the text, or to a
// table whose every key is silent (0) or a finite frequency in the audible range and beyond.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "check.h"
#include "tuning/mts.h"
#include "tuning/scala.h"

using namespace tessaphon;

namespace {

std::size_t line_count(std::string_view s) {
    std::size_t n = 1;
    for (char c : s) n += c == '\n';
    return n;
}

void check_table(const TuningTable& t) {
    for (double hz : t.key_hz) FUZZ_CHECK(hz == 0.0 || (std::isfinite(hz) && hz > 0.0 && hz <= 1e6));
    for (double note = -3.5; note < 131.0; note += 0.75) {
        const double hz = t.hz(note);
        FUZZ_CHECK(std::isfinite(hz) && hz >= 0.0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t split = all.find('\0');
    const std::string_view scl = all.substr(0, split);
    const std::string_view kbm = split == std::string_view::npos ? std::string_view() : all.substr(split + 1);

    const auto scale = parse_scl(scl);
    if (const auto* e = std::get_if<ScalaError>(&scale)) {
        FUZZ_CHECK(!e->message.empty() && e->line <= line_count(scl) + 1);
    } else {
        const Scale& s = std::get<Scale>(scale);
        FUZZ_CHECK(!s.cents.empty() && s.cents.size() <= kMaxScaleNotes && s.cents.back() > 0.0);
        FUZZ_CHECK(s.description.find('\n') == std::string::npos);
        KeyMapping mapping;
        if (!kbm.empty()) {
            const auto m = parse_kbm(kbm);
            if (const auto* e = std::get_if<ScalaError>(&m)) {
                FUZZ_CHECK(!e->message.empty() && e->line <= line_count(kbm) + 1);
                return 0;
            }
            mapping = std::get<KeyMapping>(m);
            FUZZ_CHECK(mapping.degrees.size() == mapping.size);
        }
        const auto table = tuning_from(s, mapping);
        if (const auto* t = std::get_if<TuningTable>(&table)) check_table(*t);
    }

    if (const auto mts = parse_mts(std::span<const unsigned char>(data, size))) {
        for (const auto& [key, hz] : mts->keys) FUZZ_CHECK(key <= 127 && std::isfinite(hz) && hz > 0.0 && hz < 14000.0);
        if (mts->table) check_table(*mts->table);
    }
    return 0;
}
