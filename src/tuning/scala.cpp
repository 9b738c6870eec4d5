// Scala .scl/.kbm reading. Untrusted files: every size is bounded and every number checked.
#include "tuning/scala.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tessaphon {
namespace {

// Lines of a file without comments ("!" in the first column), with their 1-based numbers.
struct Line {
    // Counts comment lines too, so an error points at the line an editor shows.
    std::size_t number;
    // A view into the parsed text, valid only while that text lives.
    std::string_view text;
};

std::vector<Line> content_lines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t number = 0;
    std::size_t pos = 0;
    // Allows pos to equal the size, the position after a final line break; the empty rest found
    // there ends the loop below.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view l = text.substr(pos, end - pos);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        if (end == text.size() && l.empty()) break;  // nothing after the last line break
        ++number;
        if (l.empty() || l.front() != '!') lines.push_back({number, l});
        if (end == text.size()) break;
        pos = end + 1;
    }
    return lines;
}

std::string_view trim(std::string_view s) noexcept {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string_view first_word(std::string_view s) noexcept {
    // Whatever follows the word is ignored, so a pitch line such as "3/2 fifth" reads as "3/2". A
    // blank line gives an empty word.
    s = trim(s);
    std::size_t n = 0;
    while (n < s.size() && s[n] != ' ' && s[n] != '\t') ++n;
    return s.substr(0, n);
}

// Reads the entire text as one number or gives nothing. from_chars stops quietly at the first
// character it cannot use, so the end pointer is checked to refuse "12abc". Unsigned types also
// refuse a minus sign.
template <class T>
std::optional<T> whole(std::string_view s) noexcept {
    T v{};
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// A pitch line: cents when it has a '.', else a ratio "a/b" or a whole number "a".
std::optional<double> pitch_cents(std::string_view word) noexcept {
    // The dot alone decides: "2.0" is two cents, while "2" is the ratio 2/1, or 1200 cents. Cents
    // may be negative; ratios may not.
    if (word.find('.') != std::string_view::npos) {
        const auto c = whole<double>(word);
        if (!c || !std::isfinite(*c) || std::fabs(*c) > 1.0e6) return std::nullopt;
        return *c;
    }
    const std::size_t slash = word.find('/');
    // Without a slash, substr takes the whole word and the denominator is 1.
    const auto num = whole<unsigned long long>(word.substr(0, slash));
    const auto den = slash == std::string_view::npos ? std::optional<unsigned long long>(1ULL)
                                                     : whole<unsigned long long>(word.substr(slash + 1));
    // Zero on either side would make the logarithm below infinite or undefined.
    if (!num || !den || *num == 0 || *den == 0) return std::nullopt;
    // For 3/2 this is 1200 * log2(1.5), about 701.955 cents.
    return 1200.0 * std::log2(static_cast<double>(*num) / static_cast<double>(*den));
}

// The description as one printable line (control characters become spaces), at most 200 bytes
// cut on a character boundary.
std::string printable(std::string_view s) {
    std::string out;
    for (char c : trim(s)) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
    if (out.size() > 200) {
        // out[200] is the first byte to go. If it continues a character, the cut moves back to
        // that character's start and drops it whole.
        std::size_t cut = 200;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out;
}

ScalaError at(const Line& l, std::string message) { return {l.number, std::move(message)}; }

// Cents of a degree of any size: whole periods plus the degree within one.
double degree_cents(const Scale& s, long long degree) noexcept {
    // The scale must have at least one note, or the divisions below divide by zero; parse_scl
    // guarantees this.
    const auto n = static_cast<long long>(s.cents.size());
    // Rounds down for negative degrees, so `within` stays in 0..n-1. In a 12-note equal scale,
    // degree -1 gives period -1 and within 11: -1200 + 1100 = -100 cents.
    const long long period = degree >= 0 ? degree / n : -((-degree + n - 1) / n);
    const long long within = degree - period * n;
    // Degree 0 (1/1) is not stored, so degree k sits at index k - 1 and the last element is the
    // period.
    return static_cast<double>(period) * s.cents.back() + (within == 0 ? 0.0 : s.cents[static_cast<std::size_t>(within - 1)]);
}

// The returned string is the error; nothing means success, with the file's bytes in `out`.
std::optional<std::string> read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string("cannot be read");
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return std::string("cannot be read");
    if (out.size() > kMaxScalaBytes) return std::string("is too large for a tuning file");
    return std::nullopt;
}

std::string located(const std::string& path, const ScalaError& e) {
    return path + (e.line > 0 ? ":" + std::to_string(e.line) : std::string()) + ": " + e.message;
}

}  // namespace

std::variant<Scale, ScalaError> parse_scl(std::string_view text) {
    if (text.size() > kMaxScalaBytes) return ScalaError{0, "too large for a scale file"};
    const std::vector<Line> lines = content_lines(text);
    if (lines.empty()) return ScalaError{0, "empty: no description line"};
    Scale s;
    s.description = printable(lines[0].text);
    if (lines.size() < 2) return ScalaError{lines[0].number + 1, "missing the number of notes"};
    const auto count = whole<std::size_t>(first_word(lines[1].text));
    if (!count) return at(lines[1], "expected the number of notes, a whole number");
    // Checked before the loop, so a huge count never drives the reading.
    if (*count == 0 || *count > kMaxScaleNotes) return at(lines[1], "the number of notes must be 1.." + std::to_string(kMaxScaleNotes));
    for (std::size_t i = 0; i < *count; ++i) {
        // Notes start at the third content line. Lines beyond the stated count are ignored.
        if (2 + i >= lines.size())
            return ScalaError{lines.back().number + 1, "the scale ends after " + std::to_string(i) + " of " + std::to_string(*count) + " notes"};
        const Line& l = lines[2 + i];
        const auto c = pitch_cents(first_word(l.text));
        if (!c) return at(l, "expected a pitch in cents (with a '.') or a positive ratio such as 3/2");
        s.cents.push_back(*c);
    }
    // degree_cents stacks this value for each period, so it must lead upward. The other notes may
    // be in any order, even below 1/1.
    if (!(s.cents.back() > 0.0)) return at(lines[1 + *count], "the last note (the period) must be above 1/1");
    return s;
}

std::variant<KeyMapping, ScalaError> parse_kbm(std::string_view text) {
    if (text.size() > kMaxScalaBytes) return ScalaError{0, "too large for a keyboard mapping"};
    const std::vector<Line> lines = content_lines(text);
    KeyMapping m;
    static constexpr const char* kFields[] = {"map size", "first key", "last key", "middle key", "reference key",
                                              "reference frequency", "formal octave degree"};
    // The seven header fields come in fixed order, and the index selects the limit, the target
    // member and the name used in errors.
    for (std::size_t i = 0; i < 7; ++i) {
        if (i >= lines.size())
            return ScalaError{lines.empty() ? 1 : lines.back().number + 1, std::string("missing the ") + kFields[i]};
        const Line& l = lines[i];
        const std::string_view w = first_word(l.text);
        if (i == 5) {
            const auto hz = whole<double>(w);
            // Written as a negated range so that NaN, which fails every comparison, is refused
            // too.
            if (!hz || !(*hz >= 1.0 && *hz <= 20000.0)) return at(l, "the reference frequency must be 1..20000 Hz");
            m.reference_hz = *hz;
            continue;
        }
        const auto v = whole<long long>(w);
        const long long max = i == 0 ? static_cast<long long>(kMaxScaleNotes) : i == 6 ? static_cast<long long>(kMaxScaleNotes) : 127;
        if (!v || *v < 0 || *v > max)
            return at(l, std::string("the ") + kFields[i] + " must be a whole number 0.." + std::to_string(max));
        switch (i) {
        case 0: m.size = static_cast<std::size_t>(*v); break;
        case 1: m.first_key = static_cast<int>(*v); break;
        case 2: m.last_key = static_cast<int>(*v); break;
        case 3: m.middle_key = static_cast<int>(*v); break;
        case 4: m.reference_key = static_cast<int>(*v); break;
        default: m.octave_degree = static_cast<std::size_t>(*v); break;
        }
    }
    // lines[2] exists because the loop above has read all seven fields.
    if (m.first_key > m.last_key) return at(lines[2], "the last key is below the first key");
    // Fewer entries than the map size leave the rest unmapped; more are an error.
    for (std::size_t i = 7; i < lines.size(); ++i) {
        const std::string_view w = first_word(lines[i].text);
        // Blank lines are skipped among the entries, whereas in the header they fail as missing
        // numbers.
        if (w.empty()) continue;
        // With a map size of 0, even one entry is too many.
        if (m.degrees.size() == m.size) return at(lines[i], "more mapping entries than the map size");
        if (w == "x" || w == "X") {
            m.degrees.emplace_back();
            continue;
        }
        const auto d = whole<std::size_t>(w);
        if (!d || *d > kMaxScaleNotes) return at(lines[i], "expected a scale degree (a whole number) or x");
        m.degrees.emplace_back(*d);
    }
    // The added elements are empty optionals, which mean unmapped. tuning_from indexes up to size
    // - 1, so the list must have its full length.
    m.degrees.resize(m.size);
    return m;
}

std::variant<TuningTable, ScalaError> tuning_from(const Scale& scale, const KeyMapping& m) {
    const auto n = static_cast<long long>(scale.cents.size());
    // A degree equal to n is allowed: it is the period itself.
    for (std::size_t i = 0; i < m.degrees.size(); ++i)
        if (m.degrees[i] && static_cast<long long>(*m.degrees[i]) > n)
            return ScalaError{0, "the keyboard mapping names degree " + std::to_string(*m.degrees[i]) + " of a " +
                                     std::to_string(n) + "-note scale"};
    // With a map size of 0 the octave degree is never used, so it is not checked.
    if (m.size > 0 && static_cast<long long>(m.octave_degree) > n)
        return ScalaError{0, "the formal octave degree is beyond the scale"};
    // Cents of a key above the middle key's degree 0; none for an unmapped key.
    auto key_cents = [&](int key) -> std::optional<double> {
        const long long offset = key - m.middle_key;
        // Without a map, successive keys take successive scale degrees.
        if (m.size == 0) return degree_cents(scale, offset);
        const auto size = static_cast<long long>(m.size);
        // Rounds down as degree_cents does, keeping idx in 0..size-1. With size 12 and middle key
        // 60, key 59 has offset -1, rep -1 and idx 11.
        const long long rep = offset >= 0 ? offset / size : -((-offset + size - 1) / size);
        const auto idx = static_cast<std::size_t>(offset - rep * size);
        if (!m.degrees[idx]) return std::nullopt;
        // An octave degree of 0 stands for the scale's full period.
        const long long octave = m.octave_degree == 0 ? n : static_cast<long long>(m.octave_degree);
        return static_cast<double>(rep) * degree_cents(scale, octave) +
               degree_cents(scale, static_cast<long long>(*m.degrees[idx]));
    };
    // Every frequency is relative to this key, so it must be mapped. It may lie outside
    // first_key..last_key, because key_cents does not look at that range.
    const auto ref = key_cents(m.reference_key);
    if (!ref) return ScalaError{0, "the reference key " + std::to_string(m.reference_key) + " is not mapped"};
    TuningTable t;
    for (int k = 0; k < 128; ++k) {
        const auto c = k >= m.first_key && k <= m.last_key ? key_cents(k) : std::nullopt;
        // 1200 cents above the reference doubles its frequency: 440 Hz becomes 880 Hz. Unmapped
        // keys and keys outside the range get 0.
        double hz = c ? m.reference_hz * std::exp2((*c - *ref) / 1200.0) : 0.0;
        if (!std::isfinite(hz) || hz < 1e-3 || hz > 1e6) hz = 0.0;  // far outside hearing: silent
        t.key_hz[static_cast<std::size_t>(k)] = hz;
    }
    return t;
}

std::variant<LoadedTuning, std::string> load_tuning(const std::string& scl_path, const std::string& kbm_path) {
    std::string text;
    if (auto err = read_file(scl_path, text)) return scl_path + ": " + *err;
    auto scale = parse_scl(text);
    if (auto* e = std::get_if<ScalaError>(&scale)) return located(scl_path, *e);
    // Stays at its defaults when no mapping path is given.
    KeyMapping mapping;
    if (!kbm_path.empty()) {
        if (auto err = read_file(kbm_path, text)) return kbm_path + ": " + *err;
        auto parsed = parse_kbm(text);
        if (auto* e = std::get_if<ScalaError>(&parsed)) return located(kbm_path, *e);
        mapping = std::move(std::get<KeyMapping>(parsed));
    }
    auto table = tuning_from(std::get<Scale>(scale), mapping);
    // These errors concern the scale and mapping together and carry no line; the mapping file is
    // named when there is one.
    if (auto* e = std::get_if<ScalaError>(&table)) return located(kbm_path.empty() ? scl_path : kbm_path, *e);
    LoadedTuning loaded{std::get<TuningTable>(table), std::get<Scale>(scale).description};
    // A blank description line is valid in a scale, so the file name without its directories
    // stands in for it.
    if (loaded.description.empty()) {
        const std::size_t slash = scl_path.find_last_of('/');
        loaded.description = slash == std::string::npos ? scl_path : scl_path.substr(slash + 1);
    }
    return loaded;
}

}  // namespace tessaphon
