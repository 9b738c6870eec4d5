// Transfer-curve synthesis for Character.
#include "dsp/fx/character.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessaphon {

namespace {
constexpr double kTanh1p5 = 0.9051482536448664;  // tanh(1.5): crush curve reaches +-1 at the ends
}

void Character::set(std::string_view kind, double drive) noexcept {
    // Drive is 0..100; above 100 the crush step count would reach 0 and divide by it.
    const double a = std::min(drive, 100.0) / 100.0;
    // Tiny drives (and NaN) bypass exactly so that "off" is bit-transparent.
    if (!(a > 0.001)) {
        bypass_ = true;
        drive_gain_ = 1.0;
        output_gain_ = 1.0;
        return;
    }
    bypass_ = false;
    const double m = std::min(10.0 * a, 1.0);  // fades the curve in over the first 10 % of drive
    const auto x_at = [](std::size_t i) { return 2.0 * static_cast<double>(i) / 1023.0 - 1.0; };

    if (kind == "fold") {
        const double k = 7.0 * a + 1.0;
        // Below a quarter turn sin(k) < 1, so normalise to keep +-1 in -> +-1 out.
        const double norm = k < std::numbers::pi / 2.0 ? 1.0 / std::sin(k) : 1.0;
        for (std::size_t i = 0; i < kTableSize; ++i) {
            const double x = x_at(i);
            table_[i] = (1.0 - m) * x + m * norm * std::sin(k * x);
        }
        drive_gain_ = 1.0;
        output_gain_ = 1.0 + 0.25 * a;
    } else if (kind == "crush") {
        // 32 levels at low drive down to 2 at full drive.
        const double steps = std::trunc((1.0 - a) * 30.0 + 2.5);
        for (std::size_t i = 0; i < kTableSize; ++i) {
            const double x = x_at(i);
            const double q = std::trunc(steps * x + 0.5);
            table_[i] = (1.0 - m) * x + m * std::tanh(1.5 * q / steps) / kTanh1p5;
        }
        drive_gain_ = 1.0;
        output_gain_ = 1.0 / (1.0 + 0.2 * a);
    } else {  // "tube" and anything unknown
        const double k = 24.0 * a + 1.0;
        const double tanh_k = std::tanh(k);
        for (std::size_t i = 0; i < kTableSize; ++i) table_[i] = std::tanh(k * x_at(i)) / tanh_k;
        drive_gain_ = 1.0 + 1.5 * a;
        output_gain_ = 1.0 / (1.0 + 0.9 * a);
    }
}

}  // namespace tessaphon
