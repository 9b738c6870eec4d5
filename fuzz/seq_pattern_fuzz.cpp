// Step patterns as stored under seqPat: any text reads as sixteen steps within range, the
// serialised form is canonical (the audio thread's reader takes it), and sanitising is stable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "state/catalogue.h"
#include "state/sanitize.h"
#include "state/seq_pattern.h"

using namespace tessaphon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    P holder;
    holder.set_str(Key::seqPat, text);
    const SeqPattern steps = seq_pattern(holder);
    for (const SeqStep& s : steps) {
        FUZZ_CHECK(s.note >= -24 && s.note <= 24);
        FUZZ_CHECK(s.ratchet == 1 || s.ratchet == 2);
    }
    const std::string canonical = seq_serialize(steps);
    SeqPattern fast;
    FUZZ_CHECK(seq_parse_canonical(canonical, fast) && fast == steps);
    holder.set_str(Key::seqPat, canonical);
    FUZZ_CHECK(seq_pattern(holder) == steps);
    SeqPattern untouched = steps;
    if (seq_parse_canonical(text, untouched)) FUZZ_CHECK(untouched == steps);

    const RawEntry raw[] = {{"seqPat", PVal(std::string(text))}};
    const PatchParams clean = sanitize_patch(raw);
    if (!clean.empty()) {
        const std::string* stored = std::get_if<std::string>(&clean.front().second);
        FUZZ_CHECK(stored != nullptr);
        holder.set_str(Key::seqPat, *stored);
        FUZZ_CHECK(seq_serialize(seq_pattern(holder)) == *stored);
    }
    return 0;
}
