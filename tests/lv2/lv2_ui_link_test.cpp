// The link between the plugin's UI module and its window: the wire form (whole, split at every
// byte, malformed), the non-blocking socket channel (a full socket, a peer gone, a peer stuck),
// the window's picture of the plugin (no echo, changes only, keys as MIDI) and where the module
// looks for the program.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "lv2/port_layout.h"
#include "lv2/ui_link/link_channel.h"
#include "lv2/ui_link/link_message.h"
#include "lv2/ui_link/window_mirror.h"
#include "lv2/ui_module/window_process.h"

namespace tessaphon::lv2 {
namespace {

// The decoder is drained after each piece, so a message cut by a piece boundary has to be kept
// inside it until the rest arrives. chunk must not be zero while wire holds bytes, or the loop
// never advances.
std::vector<LinkMessage> decode_all(const std::string& wire, std::size_t chunk, bool* broken = nullptr) {
    LinkDecoder d;
    std::vector<LinkMessage> out;
    for (std::size_t at = 0; at < wire.size(); at += chunk) {
        // The last piece is cut to what is left: ten bytes in chunks of three are fed as 3, 3, 3
        // and 1.
        d.feed(wire.data() + at, std::min(chunk, wire.size() - at));
        while (auto m = d.next()) out.push_back(std::move(*m));
    }
    if (broken != nullptr) *broken = d.broken();
    return out;
}

struct WireCase {
    const char* name;
    std::vector<LinkMessage> messages;
};

// googletest finds this by argument-dependent lookup and prints the case name on failure instead
// of a dump of the struct's bytes.
void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }

class LinkWire : public ::testing::TestWithParam<WireCase> {};

TEST_P(LinkWire, ReadsBackWholeOrByteByByte) {
    std::string wire;
    // encode appends, so one buffer ends up holding all messages of the case back to back, as on a
    // stream.
    for (const LinkMessage& m : GetParam().messages) ASSERT_TRUE(encode(m, wire));
    // One byte at a time stops at every possible split, three runs out of step with the four-byte
    // length, and the full size delivers everything in one feed.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, wire.size()}) {
        // Starts as true so that the check below passes only if decode_all really wrote false.
        bool broken = true;
        EXPECT_EQ(decode_all(wire, chunk, &broken), GetParam().messages) << "chunk " << chunk;
        EXPECT_FALSE(broken);
    }
}

// The 'x' text is the longest that fits: with the body head it fills kLinkMaxBody exactly. The
// MIDI cases cover one, two and three bytes. Case names become part of the test names, so they may
// hold only letters and digits and must differ within the suite.
INSTANTIATE_TEST_SUITE_P(
    Messages, LinkWire,
    ::testing::Values(
        WireCase{"PortValues", {LinkMessage::port(kPortArp, 1.0f), LinkMessage::port(kPortCount - 1, -0.0f),
                                LinkMessage::port(9, 12345.678f)}},
        WireCase{"Texts", {LinkMessage::text(3, ""), LinkMessage::text(7, "1>2 2>OUT"),
                           LinkMessage::text(7, std::string(kLinkMaxBody - kLinkBodyHead, 'x'))}},
        WireCase{"MidiOfEverySize", {LinkMessage::midi("\xF8"), LinkMessage::midi("\xC0\x05"),
                                     LinkMessage::midi(midi_note_on(60, 1.0f))}},
        WireCase{"Mixed", {LinkMessage::synced(), LinkMessage::port(20, 0.5f), LinkMessage::text(1, "abc"),
                           LinkMessage::midi(midi_note_off(61)), LinkMessage::synced()}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first text alone is as long as a whole body, so the head pushes it over the limit. A refused
// message must leave wire untouched, since a partial frame would spoil everything sent after it.
TEST(LinkWireLimits, RefusesToEncodeWhatTheOtherEndWouldRefuse) {
    std::string wire;
    EXPECT_FALSE(encode(LinkMessage::text(7, std::string(kLinkMaxBody, 'x')), wire));
    EXPECT_FALSE(encode(LinkMessage::midi(""), wire));
    // The explicit length keeps the trailing zero byte. Without it the string would end after
    // three bytes and be a valid message.
    EXPECT_FALSE(encode(LinkMessage::midi(std::string("\x90\x3C\x40\x00", 4)), wire));
    EXPECT_TRUE(wire.empty());
}

// Builds a frame by hand: a four-byte length, the kind, four zero bytes, then a zeroed payload.
// body_len is written as given and not computed, so it can disagree with the real body, which is 5
// + payload bytes.
std::string raw(std::uint32_t body_len, std::uint8_t kind, std::size_t payload) {
    std::string s;
    // Low byte first: a length of 0x0102 goes out as 02 01 00 00.
    for (int i = 0; i < 4; ++i) s += static_cast<char>((body_len >> (8 * i)) & 0xFF);
    s += static_cast<char>(kind);
    s += std::string(4 + payload, '\0');
    return s;
}

struct BadCase {
    const char* name;
    std::string bytes;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class LinkWireBroken : public ::testing::TestWithParam<BadCase> {};

// The bad frame sits between two good ones. The first must still be delivered and the last must
// not, because once a frame is malformed the start of the next one can't be relied on.
TEST_P(LinkWireBroken, EndsTheStreamAndReadsNothingAfter) {
    std::string wire;
    ASSERT_TRUE(encode(LinkMessage::port(5, 1.0f), wire));
    wire += GetParam().bytes;
    ASSERT_TRUE(encode(LinkMessage::port(6, 2.0f), wire));
    bool broken = false;
    const auto got = decode_all(wire, wire.size(), &broken);
    EXPECT_TRUE(broken);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], LinkMessage::port(5, 1.0f));
}

// The first case declares four body bytes and is cut to match (4 + 4 = 8), so only the missing
// head byte is wrong. The second announces too long a body but does not supply it, so it has to be
// refused on the length alone instead of waiting for more. In the others the length agrees with
// the bytes, and the kind or the payload size is at fault.
INSTANTIATE_TEST_SUITE_P(Malformed, LinkWireBroken,
                         ::testing::Values(BadCase{"BodyShorterThanItsHead", raw(4, 1, 0).substr(0, 8)},
                                           BadCase{"BodyLongerThanAllowed", raw(kLinkMaxBody + 1, 2, 0)},
                                           BadCase{"UnknownKind", raw(9, 9, 4)},
                                           BadCase{"PortValueOfThreeBytes", raw(8, 1, 3)},
                                           BadCase{"MidiOfFourBytes", raw(9, 3, 4)},
                                           BadCase{"EmptyMidi", raw(5, 3, 0)},
                                           BadCase{"SyncedWithAPayload", raw(6, 4, 1)}),
                         [](const auto& info) { return std::string(info.param.name); });

// Has no destructor: an end given to a LinkChannel is closed by that channel, and a test closes by
// hand an end it keeps.
struct SocketPair {
    int a = -1, b = -1;
    SocketPair() {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        a = fds[0];
        b = fds[1];
    }
};

TEST(LinkChannel, AFullSocketQueuesAndEverythingArrivesInOrder) {
    SocketPair s;
    LinkChannel writer(s.a), reader(s.b);
    // Far more than a socket buffer holds, sent before the reader reads anything.
    constexpr std::uint32_t kCount = 60000;
    // The value carries the sequence number, which a float holds exactly up to 2^24, so loss or
    // reordering shows up later. The modulo keeps the port index in range.
    for (std::uint32_t i = 0; i < kCount; ++i) writer.send(LinkMessage::port(i % kPortCount, static_cast<float>(i)));
    EXPECT_GT(writer.queued(), 0u) << "the socket took everything: the test does not fill it";
    std::vector<LinkMessage> got;
    // One thread plays both ends, so each round writes what fits and then reads to make room. The
    // last check ends the test if nothing arrived and nothing is queued, where the loop would
    // otherwise spin forever.
    while (got.size() < kCount) {
        ASSERT_TRUE(writer.flush());
        const std::size_t before = got.size();
        ASSERT_TRUE(reader.receive(got));
        ASSERT_TRUE(got.size() > before || writer.queued() > 0) << "stalled at " << got.size();
    }
    for (std::uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(got[i].value, static_cast<float>(i)) << i;
}

TEST(LinkChannel, APeerThatLeavesClosesTheLinkWithoutASignal) {
    SocketPair s;
    LinkChannel near(s.a);
    {
        // Leaving this block destroys far and closes its socket, so near finds one message
        // followed by the end of the stream.
        LinkChannel far(s.b);
        far.send(LinkMessage::port(7, 3.0f));
    }
    std::vector<LinkMessage> got;
    // A false result can still come with messages, so a caller has to handle what was received
    // before dropping the link.
    EXPECT_FALSE(near.receive(got)) << "the end of the stream went unnoticed";
    ASSERT_EQ(got.size(), 1u) << "what came before the end is kept";
    EXPECT_FALSE(near.open());

    // Writing to a peer that has gone must not raise SIGPIPE in the host.
    SocketPair t;
    LinkChannel writer(t.a);
    ::close(t.b);
    // With a null new action, sigaction only reads the current one. Under the default action a
    // SIGPIPE would kill the test process, so reaching the lines after send is itself the proof.
    struct sigaction old {};
    sigaction(SIGPIPE, nullptr, &old);
    ASSERT_EQ(old.sa_handler, SIG_DFL) << "the test needs SIGPIPE at its default (fatal) action";
    writer.send(LinkMessage::port(1, 1.0f));
    EXPECT_FALSE(writer.flush());
    EXPECT_FALSE(writer.open());
}

TEST(LinkChannel, APeerThatNeverReadsIsLetGo) {
    SocketPair s;
    LinkChannel writer(s.a);
    const std::string big(kLinkMaxBody - kLinkBodyHead, 'g');
    // The bound on sent ends the loop even if the channel never gives up. Twice the limit leaves
    // room for what the socket buffer absorbs before the queue starts to grow.
    for (std::size_t sent = 0; writer.open() && sent < 2 * LinkChannel::kMaxQueued; sent += big.size())
        writer.send(LinkMessage::text(7, big));
    EXPECT_FALSE(writer.open()) << "megabytes queued for a peer that does not read";
    ::close(s.b);
}

// The window's side: what it sends for its commands.
class WindowMirrorTest : public ::testing::Test {
protected:
    // Each call returns only what this one command produced, while mirror keeps its knowledge from
    // one call to the next within a test.
    std::vector<LinkMessage> send(const Cmd& c) {
        std::vector<LinkMessage> out;
        mirror.to_host(c, out);
        return out;
    }
    WindowMirror mirror;
    const std::uint32_t det = *port_of(Key::det);
};

// The mirror remembers values from both directions: 37 was heard from the host and 40 was sent by
// itself, and repeating either yields nothing.
TEST_F(WindowMirrorTest, AValueHeardFromTheHostIsNotSentBack) {
    mirror.heard_port(det, 37.0f);
    EXPECT_TRUE(send(Cmd::set_num(Key::det, 37.0)).empty());
    EXPECT_EQ(send(Cmd::set_num(Key::det, 40.0)), std::vector{LinkMessage::port(det, 40.0f)});
    EXPECT_TRUE(send(Cmd::set_num(Key::det, 40.0)).empty()) << "the same edit twice";
    mirror.heard_text(Key::seqPat, "[]");
    Cmd same = Cmd::set_str(Key::seqPat, "[]");
    EXPECT_TRUE(send(same).empty());
    // Text and patch commands carry a payload that to_host leaves alone, so the test frees it
    // after the last use.
    same.free_payload();
}

// Teaches the mirror the whole initial patch as if the host had reported it. Loading that patch
// must then send nothing, and loading an edited copy must send just the two edits.
TEST_F(WindowMirrorTest, AWholePatchSendsOnlyWhatTheHostDoesNotHave) {
    const P init = P::init();
    for (const P::Entry e : init) {
        if (is_text_key(e.key)) {
            mirror.heard_text(e.key, std::string(e.str));
        } else {
            // Ports carry floats only, so a string choice is converted to its number here; text
            // keys took the branch above.
            const auto v = e.is_string ? port_value(e.key, e.str) : port_value(e.key, e.num);
            ASSERT_TRUE(v) << key_name(e.key);
            mirror.heard_port(*port_of(e.key), *v);
        }
    }
    Cmd load = Cmd::load_patch(init);
    EXPECT_TRUE(send(load).empty());
    load.free_payload();

    P edited = init;
    edited.set_num(Key::det, 21.0);
    edited.set_str(Key::seqPat, R"([{"n":7,"g":1,"a":1,"s":0,"r":1}])");
    load = Cmd::load_patch(edited);
    const auto out = send(load);
    load.free_payload();
    // Comparing vectors also checks the order, det before seqPat. Port messages are numbered by
    // port_of and text messages by key_index, so the two indexes are not interchangeable.
    EXPECT_EQ(out, (std::vector{LinkMessage::port(det, 21.0f),
                                LinkMessage::text(static_cast<std::uint32_t>(key_index(Key::seqPat)),
                                                  R"([{"n":7,"g":1,"a":1,"s":0,"r":1}])")}));
}

// Takes the first port key with string choices from the catalogue, so no particular key is
// assumed. The last choice is sent as its zero-based index: with four choices, 3.0.
TEST_F(WindowMirrorTest, TextChoicesTravelAsTheirPortIndex) {
    const CatalogueRow* row = nullptr;
    for (const Key k : port_keys())
        if (catalogue_row(k).accept == Accept::str_choice) {
            row = &catalogue_row(k);
            break;
        }
    ASSERT_NE(row, nullptr);
    const Key k = row->key;
    Cmd c = Cmd::set_str(k, row->str_choices.back());
    const auto out = send(c);
    c.free_payload();
    EXPECT_EQ(out, std::vector{LinkMessage::port(*port_of(k), static_cast<float>(row->str_choices.size() - 1))});
}

struct MidiCase {
    const char* name;
    Cmd cmd;
    std::string bytes;
};

void PrintTo(const MidiCase& c, std::ostream* os) { *os << c.name; }

class WindowMirrorMidi : public ::testing::TestWithParam<MidiCase> {};

TEST_P(WindowMirrorMidi, PlayingBecomesMidiForThePlugin) {
    WindowMirror mirror;
    std::vector<LinkMessage> out;
    mirror.to_host(GetParam().cmd, out);
    EXPECT_EQ(out, std::vector{LinkMessage::midi(GetParam().bytes)});
}

// A note-on with velocity 0 means note-off in MIDI, so the quietest key is raised to 1. Bend is a
// 14-bit value sent low seven bits first: +2 gives 7F 7F (16383), 0 gives 00 40 (8192) and -2
// gives 00 00. Strings containing a zero byte need an explicit length.
INSTANTIATE_TEST_SUITE_P(
    Commands, WindowMirrorMidi,
    ::testing::Values(MidiCase{"KeyDown", Cmd::key_down(60, 1.0f), "\x90\x3C\x7F"},
                      MidiCase{"QuietKeyStillSounds", Cmd::key_down(61, 0.0f), std::string("\x90\x3D\x01")},
                      MidiCase{"KeyUp", Cmd::key_up(60), std::string("\x80\x3C\x00", 3)},
                      MidiCase{"BendUp", Cmd::pitch_bend(2.0f), "\xE0\x7F\x7F"},
                      MidiCase{"BendCentre", Cmd::pitch_bend(0.0f), std::string("\xE0\x00\x40", 3)},
                      MidiCase{"BendDown", Cmd::pitch_bend(-2.0f), std::string("\xE0\x00\x00", 3)},
                      MidiCase{"Wheel", Cmd::mod_wheel(1.0f), "\xB0\x01\x7F"},
                      MidiCase{"Sustain", Cmd::flag(CmdKind::Sustain, true), "\xB0\x40\x7F"},
                      MidiCase{"Panic", Cmd::simple(CmdKind::Panic), std::string("\xB0\x7B\x00", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

// note_off carries only the tag, so the mirror has to remember that 0xABCD00 started key 64, and
// forget it on release so that a repeat sends nothing.
TEST_F(WindowMirrorTest, TaggedNotesEndOnTheirOwnKeyAndSwitchesArePorts) {
    const auto on = send(Cmd::note_on(0xABCD00, 64, 1.0f));
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(send(Cmd::note_off(0xABCD00)), std::vector{LinkMessage::midi(midi_note_off(64))});
    EXPECT_TRUE(send(Cmd::note_off(0xABCD00)).empty()) << "a second note-off for the same tag";
    EXPECT_EQ(send(Cmd::flag(CmdKind::Arp, true)), std::vector{LinkMessage::port(kPortArp, 1.0f)});
    EXPECT_EQ(send(Cmd::flag(CmdKind::Hold, true)), std::vector{LinkMessage::port(kPortHold, 1.0f)});
    EXPECT_TRUE(send(Cmd::flag(CmdKind::Mute, true)).empty()) << "the plugin has no mute";
}

// The prefix is what precedes lib/lv2/tessaphon.lv2, with or without a trailing slash, and its bin
// directory comes ahead of the configured one.
TEST(WindowProgram, FoundInThePrefixAroundTheBundleThenWhereTheBuildPutPrograms) {
    EXPECT_EQ(window_program_candidates("/usr/lib/lv2/tessaphon.lv2/", "/usr/local/bin"),
              (std::vector<std::filesystem::path>{"/usr/bin/tessaphon", "/usr/local/bin/tessaphon"}));
    EXPECT_EQ(window_program_candidates("/home/u/.local/lib/lv2/tessaphon.lv2", "/usr/bin"),
              (std::vector<std::filesystem::path>{"/home/u/.local/bin/tessaphon", "/usr/bin/tessaphon"}));
    // A relative bundle path means nothing on its own: only the configured place.
    EXPECT_EQ(window_program_candidates("tessaphon.lv2/", "/usr/bin"), (std::vector<std::filesystem::path>{"/usr/bin/tessaphon"}));
    // The first usable candidate wins, so a missing one is skipped. A directory such as /etc
    // exists but does not count as a program, which leaves the result empty.
    EXPECT_EQ(find_window_program({"/nonexistent/bin/tessaphon", "/bin/sh"}), std::filesystem::path("/bin/sh"));
    EXPECT_FALSE(find_window_program({"/nonexistent/bin/tessaphon", "/etc"}));
}

}  // namespace
}  // namespace tessaphon::lv2
