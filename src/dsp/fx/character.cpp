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
        // 32 steps per unit at low drive down to 2 at full drive. The quantiser is mid-rise and odd:
        // levels sit at +-(k + 1/2) steps, so an input of any size keeps a step of its own sign and a
        // symmetric wave keeps no DC. (Rounding with +1/2 and truncating toward zero made a dead band
        // of 1.5 steps below zero and half a step above: quiet notes went silent and the rest gained
        // a DC offset.) Zero itself lies between two table points and reads back as exactly 0.
        const double steps = std::trunc((1.0 - a) * 30.0 + 2.5);
        const double top = steps - 0.5;  // the outermost level, reached at |x| = 1
        // The upper half is computed and mirrored, so the curve is odd to the last bit (x_at rounds
        // differently on the two sides, which could put a step boundary on one side only).
        for (std::size_t i = kTableSize / 2; i < kTableSize; ++i) {
            const double x = x_at(i);
            const double level = std::min(std::floor(steps * x), steps - 1.0) + 0.5;
            table_[i] = (1.0 - m) * x + m * std::tanh(1.5 * level / top) / kTanh1p5;
            table_[kTableSize - 1 - i] = -table_[i];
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
