// Reading a Param once per block when nothing moves it inside the block (the common case: a knob
// at rest), and once per sample otherwise. Both give the same values, bit for bit.
#pragma once

#include <cstddef>

#include "params/param.h"
#include "params/param_block.h"

namespace tessaphon {

// Reads p at `from` (as value_at, so from must not precede earlier reads) into value, and says
// whether p holds exactly that value at every time in [from, to]. audio thread
inline bool read_steady(Param& p, double from, double to, double& value) noexcept {
    value = p.value_at(from);
    return flat_through(p, from, to);
}

// One Param's reads over a block. audio thread
class BlockParam {
public:
    void begin(Param& p, double from, double to) noexcept {
        steady_ = read_steady(p, from, to, value_);
        from_ = from;
        to_ = to;
    }
    // The value at t: the block's one read while t lies in the block and p holds still there.
    double at(Param& p, double t) noexcept { return steady_ && t >= from_ && t <= to_ ? value_ : p.value_at(t); }
    bool steady() const noexcept { return steady_; }
    // Whether the one read holds for every time in [from, to].
    bool covers(double from, double to) const noexcept { return steady_ && from >= from_ && to <= to_; }
    double value() const noexcept { return value_; }

private:
    double value_ = 0.0;
    double from_ = 0.0, to_ = -1.0;
    bool steady_ = false;
};

}  // namespace tessaphon
