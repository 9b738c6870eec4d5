// Seeded random damage to pasted patch codes and to the JSON inside them: whatever a
// paste holds, the loaded patch stays inside the catalogue, and copying its code and
// pasting that gives the same patch again.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "state/base64.h"
#include "state/catalogue.h"
#include "state/codes.h"
#include "state/presets.h"
#include "state/sanitize.h"
#include "state/seq_pattern.h"

namespace tessaphon {
namespace {

constexpr int kDamagesPerPreset = 60;

// Loads a decoded code the way the window does: sanitise, then apply onto the default patch.
P load(const DecodedCode& code) {
    const PatchParams clean = sanitize_patch(code.entries);
    P patch = P::init();
    apply_preset(patch, clean);
    return patch;
}

// Empty when every present value is one the catalogue accepts; else the first offender.
std::string catalogue_violation(const P& patch) {
    for (const CatalogueRow& row : DEFAULTS) {
        if (!patch.has(row.key)) continue;
        const std::string name(row.name);
        if (row.kind == Kind::number) {
            if (!patch.holds_num(row.key)) return name + " holds a string";
            const double v = patch.num(row.key);
            if (!std::isfinite(v)) return name + " is not finite";
            if (row.accept == Accept::range && (v < row.lo || v > row.hi)) return name + " out of range";
            if (row.accept == Accept::num_choice &&
                std::find(row.num_choices.begin(), row.num_choices.end(), v) == row.num_choices.end())
                return name + " is not a choice";
            continue;
        }
        if (!patch.holds_str(row.key)) return name + " holds a number";
        const std::string& s = patch.str_(row.key);
        if (row.accept == Accept::str_choice &&
            std::find(row.str_choices.begin(), row.str_choices.end(), s) == row.str_choices.end())
            return name + " is not a choice";
        if (row.key == Key::algoGraph && s.size() > kGraphTextLimit) return name + " too long";
        if (row.key == Key::seqPat && seq_serialize(seq_pattern(patch)) != s) return name + " not normalised";
    }
    return {};
}

void damage_text(std::string& text, std::mt19937& rng, std::string_view alphabet) {
    std::uniform_int_distribution<int> what(0, 3);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits && !text.empty(); ++e) {
        const std::size_t at = rng() % text.size();
        switch (what(rng)) {
            case 0: text[at] = alphabet[pick(rng)]; break;
            case 1: text.insert(at, 1, alphabet[pick(rng)]); break;
            case 2: text.erase(at, 1); break;
            default: text.resize(at); break;
        }
    }
}

P reload(const P& patch, const std::string& name, const std::string& context) {
    const std::optional<DecodedCode> again = code_to_patch(patch_to_code(patch, name));
    EXPECT_TRUE(again.has_value()) << context << ": re-encoded code rejected";
    return again ? load(*again) : P{};
}

// Checks one damaged paste: rejected, or loaded into a valid patch whose own code
// loads back to the same patch. One reload is allowed to settle: an unreadable routing
// text reads as the default routing, whose text a code leaves out, so the next load
// builds the routing from `algo` and `fb` instead.
void expect_safe_load(const std::string& pasted, const std::string& context) {
    const std::optional<DecodedCode> decoded = code_to_patch(pasted);
    if (!decoded) return;
    const P patch = load(*decoded);
    const std::string violation = catalogue_violation(patch);
    ASSERT_TRUE(violation.empty()) << context << ": " << violation << "\n  code: " << pasted;
    const P settled = reload(patch, decoded->name, context);
    ASSERT_TRUE(catalogue_violation(settled).empty()) << context;
    if (!(settled == patch)) {
        EXPECT_NE(patch.str_(Key::algoGraph), settled.str_(Key::algoGraph)) << context << ": only the routing may settle";
    }
    EXPECT_TRUE(reload(settled, decoded->name, context) == settled)
        << context << ": copying and pasting changes the patch\n  code: " << pasted;
}

TEST(UntrustedCode, DamagedCodesAreRejectedOrLoadInsideTheCatalogue) {
    constexpr std::string_view kCodeChars =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_+/= #\n\t~";
    std::mt19937 rng(20261215);
    for (const Preset& preset : PRESETS) {
        P patch = P::init();
        apply_preset(patch, preset);
        const std::string code = patch_to_code(patch, preset.name);
        for (int i = 0; i < kDamagesPerPreset; ++i) {
            std::string pasted = code;
            damage_text(pasted, rng, kCodeChars);
            expect_safe_load(pasted, std::string(preset.name));
            if (HasFatalFailure()) return;
        }
    }
}

TEST(UntrustedCode, DamagedJsonInsideAValidCodeLoadsInsideTheCatalogue) {
    // Characters that turn numbers into strings, huge or negative values, break
    // strings and nesting, or swap one key name for another.
    constexpr std::string_view kJsonChars = "0123456789.-+eE\"{}[],:truefalsn \\u9";
    std::mt19937 rng(86);
    for (const Preset& preset : PRESETS) {
        P patch = P::init();
        apply_preset(patch, preset);
        const std::string json = patch_code_json(patch, preset.name);
        for (int i = 0; i < kDamagesPerPreset; ++i) {
            std::string damaged = json;
            damage_text(damaged, rng, kJsonChars);
            expect_safe_load(base64url_encode(damaged), std::string(preset.name) + " json " + damaged);
            if (HasFatalFailure()) return;
        }
    }
}

TEST(UntrustedCode, HostileValuesAreClampedOrDropped) {
    const std::string json =
        R"({"uni":1e999,"det":-1e308,"algo":3.5,"mode":"FM","fltType":7,"algoGraph":)" "\"" +
        std::string(700, 'x') + R"(","seqPat":"[{\"n\":1e9}]","lvl2":"45","name":"x"})";
    const std::optional<DecodedCode> decoded = code_to_patch(base64url_encode(json));
    ASSERT_TRUE(decoded.has_value());
    const P patch = load(*decoded);
    EXPECT_EQ(catalogue_violation(patch), "");
    EXPECT_EQ(patch.num(Key::uni), 1.0);    // not finite: dropped, default kept
    EXPECT_EQ(patch.num(Key::det), 0.0);    // clamped to the bottom of its range
    EXPECT_EQ(patch.num(Key::algo), 1.0);   // not one of the choices: default kept
    EXPECT_EQ(patch.str_(Key::mode), "fm");  // choices are case-sensitive
    EXPECT_EQ(patch.num(Key::lvl2), 45.0);  // a number written as a string is read
    EXPECT_LE(patch.str_(Key::algoGraph).size(), kGraphTextLimit);
}

}  // namespace
}  // namespace tessaphon
