// A stereo sample pair, the return type of the master-chain effects.
#pragma once

namespace tessaphon {

struct Stereo {
    double left = 0.0;
    double right = 0.0;
};

}  // namespace tessaphon
