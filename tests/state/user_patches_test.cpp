/*
 * Tests the user patch library both as JSON text and as a list in memory. parse_patch_list reads
 * text into raw entries, library_from_list turns those into catalogue keys and values, and
 * patches_json writes a library back out. The remaining tests edit a library by saving, deleting
 * and importing, and check positions, names and which entry wins when names clash.
 */
#include "state/user_patches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "state/presets.h"
#include "state_test_support.h"

namespace tessaphon {
namespace {

using test::PrintTo;
using test::S;

// One text and its expected outcome. The entry count is compared only for accepted texts, so
// rejected cases leave it at 0. The name also becomes the test's name, so it must be unique and
// use only letters, digits or underscores.
struct ListCase {
    std::string name;
    std::string text;
    bool accepted;
    std::size_t entries = 0;
};

// Needed by TEST_P only; the plain TEST with the same suite name below does not use this fixture.
class PatchList : public ::testing::TestWithParam<ListCase> {};

TEST_P(PatchList, AcceptsOnlyArraysAndSkipsIncompleteEntries) {
    const ListCase& c = GetParam();
    const auto list = parse_patch_list(c.text);
    // Stops here on a mismatch. An array without a usable entry still counts as accepted and gives
    // an empty list, which differs from no list at all.
    ASSERT_EQ(list.has_value(), c.accepted);
    if (list) {
        EXPECT_EQ(list->size(), c.entries);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PatchList,
    ::testing::Values(
        ListCase{"EmptyArray", " [ ] \n", true, 0}, ListCase{"Object", "{}", false},
        ListCase{"InvalidJson", "[{\"name\":\"a\",\"p\":{}}", false}, ListCase{"TextAfter", "[] x", false},
        ListCase{"NotArray", "\"[]\"", false}, ListCase{"Empty", "", false},
        ListCase{"NameWithoutParams", R"([{"name":"a"},{"name":"b","p":{}}])", true, 1},
        ListCase{"ParamsAsArraySkipped", R"([{"name":"a","p":[1]},{"name":"b","p":{"lvl2":3}}])", true, 1},
        ListCase{"NonObjectElementsSkipped", R"([1,"x",null,[],{"name":"b","p":{}}])", true, 1},
        ListCase{"NumberNameIgnored", R"([{"name":3,"p":{}}])", true, 0},
        ListCase{"LenientNumbers", R"([{"name":"a","p":{"lvl2":+1,"lvl3":.5,"lvl4":5.,"lvl5":007}}])", true, 1},
        // Pasted text reads as the library file does: these cost a value, not the whole paste.
        ListCase{"HugeNumber", R"([{"name":"a","p":{"lvl2":1e999,"lvl3":5}}])", true, 1},
        ListCase{"ByteOrderMark", "\xEF\xBB\xBF[{\"name\":\"a\",\"p\":{}}]", true, 1}),
    [](const auto& info) { return info.param.name; });

TEST(PatchList, MemberRules) {
    const auto list = parse_patch_list(
        R"([{"name":"first","p":{"lvl2":1},"name":"abcdefghijklmnopqrstuvwxyz0123","p":{"cutoff":"900","mode":"am","x":true,"y":null,"fb":[1]},"p":7}])");
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 1u);
    const ListedPatch& e = (*list)[0];
    // The second name has 30 characters, so the cut drops the final "yz0123".
    EXPECT_EQ(e.name, "abcdefghijklmnopqrstuvwx") << "a later name replaces, cut to 24 characters";
    // Of the five members in the second p, only the two strings remain: true, null and the array
    // are skipped. The closing "p":7 does not displace the object.
    ASSERT_EQ(e.params.size(), 2u) << "a later object p replaces; p of another kind is ignored";
    // At this stage the value is still the text "900"; it becomes a number in library_from_list.
    EXPECT_EQ(e.params[0], RawEntry("cutoff", S("900")));
    EXPECT_EQ(e.params[1], RawEntry("mode", S("am")));

    const UserLibrary lib = library_from_list(*list);
    ASSERT_EQ(lib[0].params.size(), 2u);
    // The order is no longer that of the text: cutoff was written first, yet mode now leads.
    EXPECT_EQ(lib[0].params[0], (std::pair<Key, PVal>(Key::mode, S("am"))));
    EXPECT_EQ(lib[0].params[1], (std::pair<Key, PVal>(Key::cutoff, 900.0))) << "string numbers become numbers";
}

TEST(PatchesJson, CompactFormAndNumberRules) {
    EXPECT_EQ(patches_json({}), "[]");
    const UserLibrary lib = {
        {"Pad", {{Key::mode, S("both")}, {Key::lvl2, 30.0}}},
        {"Odd \"one\"\f", {{Key::arpBpm, 120.0}, {Key::dlyTime, 0.375}, {Key::cutoff, std::nan("")},
                           {Key::tilt, -std::numeric_limits<double>::infinity()}, {Key::fmOffset, 1e15}}},
    };
    EXPECT_EQ(patches_json(lib), R"([{"name":"Pad","p":{"mode":"both","lvl2":30}},)"
                                 R"({"name":"Odd \"one\"\u000c","p":{"arpBpm":120,"dlyTime":0.375,"cutoff":0,"tilt":0,)"
                                 R"("fmOffset":1000000000000000}}])");
}

// The whole library, every factory preset saved as an entry, reads back equal.
TEST(PatchesJson, RoundTripsEveryPreset) {
    UserLibrary lib;
    for (const Preset& preset : PRESETS) {
        P p = P::init();
        apply_preset(p, preset);
        // Names are cut to 24 characters here because the parser cuts them there too; a longer one
        // would come back different and fail the comparison.
        save_user_patch(lib, user_patch_from(p, S(preset.name.substr(0, 24))));
    }
    const auto list = parse_patch_list(patches_json(lib));
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(library_from_list(*list), lib);
}

TEST(UserLibraryEdits, SaveReplacesInPlaceDeleteKeepsOrder) {
    UserLibrary lib;
    P p = P::init();
    EXPECT_EQ(save_user_patch(lib, user_patch_from(p, "a")), 0u);
    EXPECT_EQ(save_user_patch(lib, user_patch_from(p, "b")), 1u);
    EXPECT_EQ(save_user_patch(lib, user_patch_from(p, "c")), 2u);
    EXPECT_EQ(lib[0].params.size(), kKeyCount) << "the whole sound, not a difference";

    p.set_num(Key::lvl2, 77);
    EXPECT_EQ(save_user_patch(lib, user_patch_from(p, "b")), 1u);
    ASSERT_EQ(lib.size(), 3u);
    // Indexing by key_index relies on a saved patch holding one entry for every key, in key order.
    EXPECT_EQ(lib[1].params[key_index(Key::lvl2)].second, PVal(77.0));
    EXPECT_EQ(save_user_patch(lib, user_patch_from(p, "B")), 3u) << "names compare case-sensitively";

    // Removing index 0 moves the others down, leaving b, c, B. Index 9 is past the end, so that
    // call returns false and changes nothing.
    EXPECT_TRUE(delete_user_patch(lib, 0));
    EXPECT_FALSE(delete_user_patch(lib, 9));
    ASSERT_EQ(lib.size(), 3u);
    EXPECT_EQ(lib[0].name, "b");
    EXPECT_EQ(lib[2].name, "B");
}

TEST(UserLibraryEdits, ImportSanitisesAndKeepsBoth) {
    UserLibrary lib = {{"keep", {}}, {"Pad", {{Key::lvl2, 1.0}}}};
    const auto list = parse_patch_list(R"([{"name":"Pad","p":{"lvl2":"300","bogus":1}},{"name":"New","p":{"res":0}}])");
    ASSERT_TRUE(list.has_value());
    // The raw values are cleaned on the way in: "300" is read as a number and clamped to 100,
    // bogus is dropped, and res is raised from 0 to 0.3.
    import_patch_list(lib, *list);
    ASSERT_EQ(lib.size(), 4u);
    EXPECT_EQ(lib[1].params, (PatchParams{{Key::lvl2, 1.0}})) << "the entry already there stays";
    // "Pad" is already taken, so the imported entry gets a suffix instead of replacing it as a
    // save would; "New" is free and keeps its name.
    EXPECT_EQ(lib[2].name, "Pad (2)");
    EXPECT_EQ(lib[2].params, (PatchParams{{Key::lvl2, 100.0}}));
    EXPECT_EQ(lib[3].name, "New");
    EXPECT_EQ(lib[3].params, (PatchParams{{Key::res, 0.3}}));
}

}  // namespace
}  // namespace tessaphon
