// The surprise generator. The order of the draws is part of the behaviour: changing it
// changes which patch a seed gives.
#include "state/surprise.h"

#include <cmath>
#include <initializer_list>
#include <random>
#include <string_view>

namespace tessaphon {
namespace {

// Draws a random patch as a raw list of text keys and values, the form sanitize_patch takes as
// input. Draw holds the caller's generator by reference, so each draw advances that generator and
// Draw must not outlive it. Some draws depend on earlier results, so both the number of draws and
// the number of entries vary from patch to patch.
class Draw {
public:
    explicit Draw(WyRand& rng) noexcept : rng_(rng) {}
    double u() noexcept { return rng_.unit(); }
    template <typename T>
    T pick(std::initializer_list<T> list) noexcept {
        // Repeated items act as weights: "fm" fills three of the six mode slots, so it has half
        // the odds. The list must not be empty, as an element is always read.
        return list.begin()[rng_.below(list.size())];
    }
    bool one_in_3() noexcept { return rng_.below(3) == 2; }
    // The top two bits form a number from 0 to 3, and one of the four values counts as a hit.
    bool one_in_4() noexcept { return (rng_.next() >> 62) == 3; }
    bool top_bit() noexcept { return (rng_.next() >> 63) == 1; }
    std::uint64_t below(std::uint64_t n) noexcept { return rng_.below(n); }

private:
    WyRand& rng_;
};

double round_half_up(double v) noexcept { return std::floor(v + 0.5); }

double ratio_rule(Draw& d) noexcept {
    static constexpr double kRatios[9] = {0.5, 1, 1.5, 2, 3, 3.53, 4, 5, 7.01};
    const std::uint64_t i = d.below(10);
    // Nine of ten slots are fixed ratios and cost one draw; the tenth spends a second draw on a
    // value between 0.25 and 9.
    return i < 9 ? kRatios[i] : 0.25 + 8.75 * d.u();
}

}  // namespace

RawParams surprise_diff(WyRand& rng) {
    Draw d(rng);
    RawParams out;
    // A patch has 48 to 53 entries, depending on the five conditional ones, so the list never
    // regrows.
    out.reserve(56);
    const auto num = [&out](std::string_view key, double v) { out.emplace_back(std::string(key), PVal(v)); };
    const auto str = [&out](std::string_view key, std::string_view v) {
        out.emplace_back(std::string(key), PVal(std::string(v)));
    };
    using SV = std::string_view;

    str("mode", d.pick<SV>({"fm", "fm", "fm", "am", "am", "both"}));
    str("carrierWave", d.pick<SV>({"sine", "sine", "triangle", "sawtooth", "square"}));
    str("fmWave", d.pick<SV>({"sine", "sine", "sine", "triangle"}));
    num("algo", d.pick<double>({1, 1, 3, 3, 5, 5, 2, 4, 6}));
    num("ratio2", ratio_rule(d));
    num("ratio3", ratio_rule(d));
    num("ratio4", ratio_rule(d));
    num("lvl2", round_half_up(20 + 50 * d.u()));
    // Only the chosen branch is evaluated, so a level of 0 costs one draw and any other level two.
    // With u() at 0.5 the level is 30.
    num("lvl3", d.one_in_3() ? round_half_up(10 + 40 * d.u()) : 0);
    num("lvl4", d.one_in_3() ? round_half_up(10 + 40 * d.u()) : 0);
    num("fb", d.one_in_4() ? round_half_up(10 + 70 * d.u()) : 0);
    const double pitch = d.pick<double>({0, 0, 0, 1200, 2400});
    num("pitchAmt", pitch);
    // The decay is drawn and written only when there is a pitch sweep, which two of the five slots
    // give.
    if (pitch == 1200 || pitch == 2400) num("pitchDec", 0.05 + 0.25 * d.u());
    num("fmEnvAmt", 80 * d.u());
    num("fmEnvAtk", d.one_in_3() ? 0.05 + 0.35 * d.u() : 0.001);
    num("fmEnvDec", 0.06 + 1.94 * d.u());
    str("amWave", d.pick<SV>({"sine", "sine", "triangle", "square"}));
    str("amTrack", d.pick<SV>({"hz", "hz", "ratio"}));
    // Picks a fast band, 30 to 600, or a slow one, 0.5 to 12, with even odds. This rate and the
    // ratio below are both written whichever amTrack was picked.
    num("amRateHz", d.top_bit() ? 30 + 570 * d.u() : 0.5 + 11.5 * d.u());
    {
        static constexpr double kAmRatios[6] = {0.5, 1, 1.41, 2, 2.76, 3.5};
        const std::uint64_t i = d.below(7);
        num("amRatio", i < 6 ? kAmRatios[i] : 0.25 + 5.75 * d.u());
    }
    num("amDepth", 40 + 160 * d.u());
    {
        const std::uint64_t i = d.below(3);
        num("atk", i == 0 ? 0.001 : i == 1 ? 0.003 : 0.05 + 0.55 * d.u());
    }
    num("dec", 0.1 + 1.9 * d.u());
    num("sus", d.pick<double>({0, 25, 60, 80, 100}));
    num("rel", 0.1 + 2.4 * d.u());
    str("lfoDest", d.pick<SV>({"pitch", "tremolo", "index", "depth", "filter"}));
    num("lfoAmt", d.one_in_3() ? 10 + 60 * d.u() : 0);
    num("lfoRate", 0.2 + 7.8 * d.u());
    num("cutoff", 1200 + 14800 * d.u());
    num("res", 0.5 + 7.5 * d.u());
    // Kept in a variable because charType, drawn much later, depends on it; moving that draw up
    // here would shift the ones between.
    const double drive = d.one_in_3() ? 5 + 35 * d.u() : 0;
    num("drive", drive);
    num("dlyMix", d.one_in_3() ? 10 + 25 * d.u() : 0);
    num("dlyTime", 0.12 + 0.48 * d.u());
    num("verbMix", 5 + 30 * d.u());
    num("verbSize", 1 + 4 * d.u());
    str("vMode", "poly");
    const double uni = d.pick<double>({1, 1, 1, 3, 5});
    num("uni", uni);
    // Without stacked voices the value is a fixed 14 and no draw is spent.
    num("det", uni == 3 || uni == 5 ? 8 + 22 * d.u() : 14);
    num("width", 40 + 55 * d.u());
    num("sub", d.one_in_4() ? 20 + 50 * d.u() : 0);
    str("fltType", d.pick<SV>({"lowpass", "lowpass", "lp24"}));
    const double env = d.one_in_3() ? 600 + 2400 * d.u() : 0;
    num("fltEnvAmt", env);
    if (env != 0) num("fltEnvDec", 0.1 + 0.4 * d.u());
    num("keyTrk", d.pick<double>({0, 0, 30}));
    if (drive != 0) str("charType", d.pick<SV>({"tube", "tube", "fold", "crush"}));
    num("tilt", 5 * d.u() - 3);
    num("choMix", d.one_in_3() ? 15 + 35 * d.u() : 0);
    num("verbDamp", 20 + 60 * d.u());
    num("pumpAmt", 0);
    const double lfo2 = d.one_in_3() ? 10 + 40 * d.u() : 0;
    num("lfo2Amt", lfo2);
    // At zero amount both draws are skipped and the two keys stay out of the list.
    if (lfo2 != 0) {
        str("lfo2Dest", d.pick<SV>({"pitch", "tremolo", "index", "depth", "filter"}));
        str("lfo2Wave", d.pick<SV>({"sine", "triangle", "square", "sawtooth", "sh"}));
    }
    num("drift", d.one_in_3() ? 10 + 40 * d.u() : 0);
    return out;
}

WyRand surprise_rng() {
    std::random_device source;
    // Two draws from the device fill the upper and lower halves of the seed. The cast must precede
    // the shift, since shifting a 32-bit value by 32 is undefined.
    const std::uint64_t seed = (static_cast<std::uint64_t>(source()) << 32) ^ source();
    return WyRand{seed};
}

}  // namespace tessaphon
