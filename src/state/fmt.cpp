// Display formatting. "round" is floor(x + 0.5); decimals are correctly rounded and
// independent of the C locale.
#include "state/fmt.h"

#include <charconv>
#include <cmath>

namespace tessaphon {
namespace {

// Appends pieces to a caller's buffer without allocating; n_ counts the characters written so far
// and never passes the buffer's size.
class Writer {
public:
    explicit Writer(Fmt::Buffer& buf) noexcept : buf_(buf) {}
    // Text that does not fit is cut at the end of the buffer.
    void text(std::string_view s) noexcept {
        for (char c : s)
            if (n_ < buf_.size()) buf_[n_++] = c;
    }
    // When the number does not fit, n_ stays put and the piece is left out whole.
    void fixed(double x, int decimals) noexcept {
        const auto r = std::to_chars(buf_.data() + n_, buf_.data() + buf_.size(), x, std::chars_format::fixed, decimals);
        if (r.ec == std::errc()) n_ = static_cast<std::size_t>(r.ptr - buf_.data());
    }
    // Halves go up before printing, because to_chars with 0 decimals would take a tie to the even
    // digit: 2.5 gives 3 here, not 2, and -2.5 gives -2.
    void rounded(double x) noexcept { fixed(std::floor(x + 0.5), 0); }
    void plus_if_non_negative(double x) noexcept {
        if (x >= 0) text("+");
    }
    std::string_view view() const noexcept { return {buf_.data(), n_}; }

private:
    Fmt::Buffer& buf_;
    std::size_t n_ = 0;
};

}  // namespace

std::string_view Fmt::format_into(Buffer& buf, FmtKind kind, double x) noexcept {
    // A stored -0 (a code may carry "-0") reads as 0: "+0.0 dB", not "+-0.0 dB".
    if (x == 0.0) x = 0.0;
    Writer w(buf);
    switch (kind) {
        case FmtKind::frequency:
            if (x >= 1000) {
                w.fixed(x / 1000, 2);
                w.text(" kHz");
            } else if (x >= 100) {
                // The band is chosen from the unrounded value, so 999.7 stays in this one and
                // reads 1000 Hz.
                w.rounded(x);
                w.text(" Hz");
            } else {
                w.fixed(x, 1);
                w.text(" Hz");
            }
            break;
        case FmtKind::time:
            // The switch sits at 99.5 ms, where rounding to whole milliseconds gives 100: 0.0994
            // reads 99.4 ms and 0.0996 reads 100 ms.
            if (x < 0.0995) {
                w.fixed(x * 1000, 1);
                w.text(" ms");
            } else if (x < 1) {
                w.rounded(x * 1000);
                w.text(" ms");
            } else {
                w.fixed(x, 2);
                w.text(" s");
            }
            break;
        case FmtKind::percent:
            w.rounded(x);
            w.text("%");
            break;
        case FmtKind::ratio:
            w.fixed(x, 2);
            w.text(" : 1");
            break;
        case FmtKind::cents:
            // The sign is judged before rounding: -0.4 gets no plus and reads 0 c.
            w.plus_if_non_negative(x);
            w.rounded(x);
            w.text(" c");
            break;
        case FmtKind::signed_frequency:
            w.plus_if_non_negative(x);
            w.fixed(x, 1);
            w.text(" Hz");
            break;
        case FmtKind::tempo:
            // A fractional tempo (a tapped or synced 169.34) keeps one decimal, so it never reads
            // as a whole number it is not.
            if (std::abs(x - std::floor(x + 0.5)) >= 0.05) w.fixed(x, 1);
            else w.rounded(x);
            w.text(" BPM");
            break;
        case FmtKind::integer: w.rounded(x); break;
        case FmtKind::count:
            w.text("x");
            w.rounded(x);
            break;
        case FmtKind::resonance:
            w.text("Q ");
            w.fixed(x, std::abs(x) < 10.0 ? 2 : 1);
            break;
        case FmtKind::level:
            w.plus_if_non_negative(x);
            w.fixed(x, 1);
            w.text(" dB");
            break;
    }
    // The view points into buf, not into the writer, so it outlives w.
    return w.view();
}

std::string Fmt::format(FmtKind kind, double x) {
    Buffer buf;
    // Copied into a string because the view would dangle once buf goes.
    return std::string(format_into(buf, kind, x));
}

std::string Fmt::format(int kind, double x) {
    // The range is tested before the cast, so a code such as -1 or 11 becomes integer and the
    // switch gets a named kind.
    const FmtKind k = kind >= 0 && kind <= static_cast<int>(FmtKind::resonance) ? static_cast<FmtKind>(kind) : FmtKind::integer;
    return format(k, x);
}

}  // namespace tessaphon
