// Output ceiling: the very last step before the device. The limiter's soft knee and make-up gain
// can still let fast transients (and extreme steady levels) past full scale; this clips them.
#pragma once

namespace tessaphon {

// Identity on [-1, 1]; anything beyond is held at +-1 and a NaN becomes 0. audio thread
constexpr double output_ceiling(double x) noexcept {
    if (x >= -1.0) return x <= 1.0 ? x : 1.0;
    return x < -1.0 ? -1.0 : 0.0;  // the only way left to fail both tests is NaN
}

}  // namespace tessaphon
