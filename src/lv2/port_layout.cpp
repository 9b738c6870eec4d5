// Port layout and value conversions, all read from the parameter catalogue.
#include "lv2/port_layout.h"

#include <algorithm>
#include <cmath>

namespace tessaphon::lv2 {

namespace {

constexpr std::array<Key, kParamPortCount> make_port_keys() {
    std::array<Key, kParamPortCount> keys{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        const auto k = static_cast<Key>(i);
        if (!is_text_key(k)) keys[n++] = k;
    }
    return keys;
}

constexpr std::array<Key, kParamPortCount> kPortKeys = make_port_keys();

}  // namespace

std::span<const Key> port_keys() noexcept { return kPortKeys; }

std::optional<std::uint32_t> port_of(Key k) noexcept {
    if (is_text_key(k)) return std::nullopt;
    std::uint32_t i = static_cast<std::uint32_t>(key_index(k));
    if (k > Key::algoGraph) --i;  // seqPat is last, so only algoGraph comes before any port key
    return kFixedPortCount + i;
}

std::optional<Key> key_of_port(std::uint32_t index) noexcept {
    if (index < kFixedPortCount || index >= kPortCount) return std::nullopt;
    return kPortKeys[index - kFixedPortCount];
}

PortRange port_range(Key k) noexcept {
    const CatalogueRow& row = catalogue_row(k);
    switch (row.accept) {
        case Accept::str_choice: {
            const auto def = std::find(row.str_choices.begin(), row.str_choices.end(), row.str_default);
            return {0.0f, static_cast<float>(row.str_choices.size() - 1),
                    static_cast<float>(def - row.str_choices.begin()), true, true};
        }
        case Accept::num_choice: {
            const auto [lo, hi] = std::minmax_element(row.num_choices.begin(), row.num_choices.end());
            return {static_cast<float>(*lo), static_cast<float>(*hi), static_cast<float>(row.num_default), true, true};
        }
        case Accept::range:
        case Accept::text: break;
    }
    return {static_cast<float>(row.lo), static_cast<float>(row.hi), static_cast<float>(row.num_default), false, false};
}

std::optional<PortValue> patch_value(Key k, float port) noexcept {
    if (!std::isfinite(port)) return std::nullopt;
    const CatalogueRow& row = catalogue_row(k);
    const double v = port;
    switch (row.accept) {
        case Accept::str_choice: {
            const double top = static_cast<double>(row.str_choices.size() - 1);
            const auto i = static_cast<std::size_t>(std::lround(std::clamp(v, 0.0, top)));
            return PortValue{true, 0.0, row.str_choices[i]};
        }
        case Accept::num_choice: {
            double best = row.num_choices.front();
            for (const double c : row.num_choices)
                if (std::abs(c - v) < std::abs(best - v)) best = c;
            return PortValue{false, best, {}};
        }
        case Accept::range: return PortValue{false, std::clamp(v, row.lo, row.hi), {}};
        case Accept::text: break;
    }
    return std::nullopt;
}

std::optional<float> port_value(Key k, double num) noexcept {
    if (catalogue_row(k).kind != Kind::number) return std::nullopt;
    return static_cast<float>(num);
}

std::optional<float> port_value(Key k, std::string_view str) noexcept {
    const CatalogueRow& row = catalogue_row(k);
    if (row.accept != Accept::str_choice) return std::nullopt;
    const auto it = std::find(row.str_choices.begin(), row.str_choices.end(), str);
    if (it == row.str_choices.end()) return std::nullopt;
    return static_cast<float>(it - row.str_choices.begin());
}

}  // namespace tessaphon::lv2
