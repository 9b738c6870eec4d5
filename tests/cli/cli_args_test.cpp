// tessaphon-render argument parsing: accepted forms and the one-line errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_args.h"
#include "dsp/pcm16.h"

namespace tessaphon::cli {
namespace {

// Lets a test give the command line as a braced list without the program name, so element 0 is the
// command. The result holds Options on success and the error text as a string on failure.
std::variant<Options, std::string> parse(std::vector<std::string_view> args) { return parse_args(args); }

struct NoteName {
    const char* text;
    int note;  // -1: rejected
};

class NoteNames : public ::testing::TestWithParam<NoteName> {};

// A negative note in the table stands for an empty optional. For the other rows the optional is
// compared directly with an int, so a rejected name fails as unequal instead of being
// dereferenced.
TEST_P(NoteNames, ParseToMidiNumbers) {
    const auto r = parse_note_name(GetParam().text);
    if (GetParam().note < 0) EXPECT_FALSE(r.has_value());
    else EXPECT_EQ(r, GetParam().note);
}

// The number is (octave + 1) * 12 plus the semitone: F#3 is 4 * 12 + 6 = 54 and G9 is 10 * 12 + 7
// = 127, the top of the range. The limit applies after the accidental, so B#9 (132) and Cb-1 (-1)
// are rejected though their letters and octaves are accepted alone. For C1073741828 the product is
// 12884901948, which is 60 modulo 2^32. Cases are named by index because test names can't hold
// characters such as # or -.
INSTANTIATE_TEST_SUITE_P(Table, NoteNames,
                         ::testing::Values(NoteName{"60", 60}, NoteName{"C4", 60}, NoteName{"A4", 69}, NoteName{"c4", 60},
                                           NoteName{"F#3", 54}, NoteName{"Bb2", 46}, NoteName{"C-1", 0},
                                           NoteName{"G9", 127}, NoteName{"G#9", -1}, NoteName{"128", -1},
                                           NoteName{"H2", -1}, NoteName{"C", -1}, NoteName{"4C", -1}, NoteName{"", -1},
                                           // (octave + 1) * 12 once wrapped around to C4
                                           NoteName{"C1073741828", -1}, NoteName{"C-2", -1}, NoteName{"B#9", -1},
                                           NoteName{"Cb-1", -1}, NoteName{"C99999999999", -1}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Each item reads note@start+length with an optional @velocity, and commas separate the items. A
// velocity left out becomes 1.0. The times used here are exact in binary and can be compared with
// EXPECT_EQ, while 0.4 is not and gets the float comparison.
TEST(CliNotes, ListWithOptionalVelocity) {
    auto r = parse_notes("C4@0+1.5,67@0.25+0.5@0.4");
    ASSERT_TRUE(std::holds_alternative<std::vector<NoteSpec>>(r));
    const auto& n = std::get<std::vector<NoteSpec>>(r);
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].note, 60);
    EXPECT_EQ(n[0].length_s, 1.5);
    EXPECT_EQ(n[0].velocity, 1.0f);
    EXPECT_EQ(n[1].note, 67);
    EXPECT_EQ(n[1].start_s, 0.25);
    EXPECT_FLOAT_EQ(n[1].velocity, 0.4f);
}

struct BadArgs {
    const char* name;
    std::vector<std::string_view> args;
    const char* fragment;  // expected inside the error line
};

class CliErrors : public ::testing::TestWithParam<BadArgs> {};

// The line break check matters most for rows whose arguments contain control characters: the
// message quotes the input, so a raw line break in it would split the error in two.
TEST_P(CliErrors, GiveOneClearLine) {
    const auto r = parse(GetParam().args);
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    const std::string& e = std::get<std::string>(r);
    EXPECT_NE(e.find(GetParam().fragment), std::string::npos) << e;
    EXPECT_EQ(e.find('\n'), std::string::npos);
}

// The length rows sit on different limits. A note of 100000 s is refused as a note, while a start
// at 80000 s parses and fails only on the file size. 3600 s at 384000 Hz in float stereo needs
// 3600 * 384000 * 8 = 11059200000 bytes, above the 4294967296 of a 32-bit size. 1e-320 is greater
// than zero, so a plain sign check would accept it, yet it is shorter than one sample.
INSTANTIATE_TEST_SUITE_P(
    Table, CliErrors,
    ::testing::Values(BadArgs{"NoCommand", {}, "missing command"}, BadArgs{"UnknownCommand", {"play"}, "unknown command"},
                      BadArgs{"NoOutput", {"render", "--preset", "Init Patch"}, "-o"},
                      BadArgs{"TwoSources", {"code", "--preset", "A", "--code", "B"}, "only one"},
                      BadArgs{"MissingValue", {"render", "-o"}, "needs a value"},
                      BadArgs{"BadNote", {"render", "--notes", "C4@x+1", "-o", "a.wav"}, "bad note"},
                      BadArgs{"BadSet", {"code", "--set", "lvl2"}, "key=value"},
                      BadArgs{"BadRate", {"render", "--rate", "12", "-o", "a.wav"}, "--rate"},
                      BadArgs{"BadSeconds", {"render", "--seconds", "-1", "-o", "a.wav"}, "--seconds"},
                      BadArgs{"RenderOptionOnCode", {"code", "--arp"}, "does not apply"},
                      BadArgs{"ArpAndSeq", {"render", "--arp", "--seq", "-o", "a.wav"}, "exclude"},
                      BadArgs{"UnknownOption", {"render", "--loud"}, "unknown option"},
                      // Times that overflowed frame positions and gave an empty file with status 0.
                      BadArgs{"HugeStart", {"render", "--notes", "C4@1e300+1", "-o", "a.wav"}, "bad note"},
                      BadArgs{"HugeLength", {"render", "--notes", "C4@0+1e15", "-o", "a.wav"}, "bad note"},
                      BadArgs{"DayLongNote", {"render", "--notes", "C4@0+100000", "-o", "a.wav"}, "bad note"},
                      BadArgs{"SubnormalSeconds", {"render", "--seconds", "1e-320", "-o", "a.wav"}, "one sample"},
                      BadArgs{"TooLongForWav", {"render", "--seconds", "3600", "--rate", "384000", "-o", "a.wav"}, "too long"},
                      BadArgs{"NotesTooLongForWav", {"render", "--notes", "C4@80000+1", "-o", "a.wav"}, "too long"},
                      BadArgs{"ControlCharsInNote", {"render", "--notes", "C4\n@0+1\x1b[2J", "-o", "a.wav"}, "\\n@0+1\\x1b[2J"},
                      BadArgs{"EventWithoutTime", {"render", "--at", "panic", "-o", "a.wav"}, "T:EVENT"},
                      BadArgs{"EventOnCode", {"code", "--at", "1:panic"}, "does not apply"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliArgs, FullRenderLine) {
    const auto r = parse({"render", "--preset", "Glass Bells", "--set", "lvl2=45", "--notes", "C4@0+1", "--arp", "--bpm",
                          "140", "--seconds", "3", "--rate", "44100", "--pcm16", "-o", "x.wav"});
    // The streamed std::get runs only when the assertion fails, which is when the variant holds
    // the string; on success it would throw.
    ASSERT_TRUE(std::holds_alternative<Options>(r)) << std::get<std::string>(r);
    const Options& o = std::get<Options>(r);
    EXPECT_EQ(o.command, Command::Render);
    EXPECT_EQ(o.source, Source::Preset);
    EXPECT_EQ(o.source_value, "Glass Bells");
    ASSERT_EQ(o.sets.size(), 1u);
    EXPECT_EQ(o.sets[0].first, "lvl2");
    EXPECT_EQ(o.sets[0].second, "45");
    EXPECT_TRUE(o.arp);
    EXPECT_EQ(o.bpm, 140.0);
    EXPECT_EQ(o.rate, 44100.0);
    EXPECT_TRUE(o.pcm16);
    EXPECT_EQ(o.out, "x.wav");
    EXPECT_EQ(default_seconds(o), 3.0);
}

TEST(CliArgs, LongestWavThatFitsIsAccepted) {
    // 4 GiB of float stereo at 48 kHz is 3.1 hours; 16-bit samples allow twice that.
    EXPECT_TRUE(std::holds_alternative<Options>(parse({"render", "--notes", "C4@11000+1", "-o", "a.wav"})));
    // Up to the end of the note alone this is 12001 * 48000 * 8 = 4608384000 bytes, over 4 GiB;
    // the 11001 s of the line before come to 4224384000.
    EXPECT_TRUE(std::holds_alternative<std::string>(parse({"render", "--notes", "C4@12000+1", "-o", "a.wav"})));
    // Two bytes per sample instead of four halve the same notes to about 2.3 GB, so the limit has
    // to depend on the sample format.
    EXPECT_TRUE(std::holds_alternative<Options>(parse({"render", "--notes", "C4@12000+1", "--pcm16", "-o", "a.wav"})));
}

struct Quote {
    const char* name;
    // A view with its own length, because the Nul row has a zero byte in the middle and a C string
    // would end there.
    std::string_view in;
    const char* out;
};

class Quoted : public ::testing::TestWithParam<Quote> {};

TEST_P(Quoted, EchoesInputAsOnePrintableLine) { EXPECT_EQ(quoted(GetParam().in), GetParam().out); }

// Valid UTF-8 text passes through, but valid characters that act as controls or line breaks
// (U+009B, U+2028) are escaped by code point. Bytes that don't form UTF-8 are escaped one by one:
// \xc3 needs a continuation byte and "(" is none. Some literals are split in two because a hex
// escape takes in every hex digit after it, so \xa4 followed directly by "fe" would be read as one
// number.
INSTANTIATE_TEST_SUITE_P(
    Table, Quoted,
    ::testing::Values(Quote{"Plain", "Glass Bells", "\"Glass Bells\""}, Quote{"Utf8", "K\xc3\xa4" "fer", "\"K\xc3\xa4" "fer\""},
                      Quote{"LineBreaks", "a\nb\r\tc", "\"a\\nb\\r\\tc\""},
                      Quote{"Escape", "\x1b[31mred", "\"\\x1b[31mred\""},
                      Quote{"Nul", std::string_view("a\0b", 3), "\"a\\x00b\""},
                      Quote{"QuoteAndBackslash", "say \"hi\" \\", "\"say \\\"hi\\\" \\\\\""},
                      Quote{"NotUtf8", "\xff\xc3(", "\"\\xff\\xc3(\""},
                      Quote{"C1Control", "\xc2\x9b" "2J", "\"\\u009b2J\""},
                      Quote{"LineSeparator", "a\xe2\x80\xa8" "b", "\"a\\u2028b\""}),
    [](const auto& info) { return std::string(info.param.name); });

// With no length given, the result is the latest end plus 2 s: the second note ends at 2.0 + 0.5,
// giving 4.5. Without notes or events it is 4.0, and a lone event at 7 s counts as an end and
// gives 9.0.
TEST(CliArgs, DefaultLengthCoversTheLastNoteAndATail) {
    Options o;
    o.notes = {{60, 0.0, 1.0, 1.0f}, {64, 2.0, 0.5, 1.0f}};
    EXPECT_EQ(default_seconds(o), 4.5);
    o.notes.clear();
    EXPECT_EQ(default_seconds(o), 4.0);
    EventSpec panic;
    panic.time_s = 7.0;
    o.events.push_back(panic);
    EXPECT_EQ(default_seconds(o), 9.0);
}

struct Pcm {
    float in;
    std::int16_t out;
};

TEST(CliWav, SixteenBitConversionClampsScalesAndTruncates) {
    const Pcm cases[] = {{0.0f, 0}, {1.0f, 32767}, {-1.0f, -32767}, {2.0f, 32767}, {-3.0f, -32767},
                         {0.5f, 16383}, {-0.5f, -16383}, {0.99999f, 32766}, {1e-6f, 0}, {-1e-6f, 0}};
    for (const Pcm& c : cases) EXPECT_EQ(pcm16_from_float(c.in), c.out) << c.in;
    // NaN compares false with both clamp limits, and converting it to an integer is undefined in
    // C++, so it needs a defined result of its own.
    EXPECT_EQ(pcm16_from_float(std::numeric_limits<float>::quiet_NaN()), 0);
}

}  // namespace
}  // namespace tessaphon::cli
