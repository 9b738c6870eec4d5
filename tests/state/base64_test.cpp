/*
 * Checks the unpadded base64url encoder and decoder against each other and against fixed texts.
 * One table pins known pairs in both directions, a second lists texts the decoder must refuse, and
 * a final loop sends each byte value through both functions. The decoder reports refusal as an
 * empty optional, so tests check for a value before reading it.
 */
#include "state/base64.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tessaphon {
namespace {

// Failure messages name the case instead of dumping its bytes.
template <typename Case>
    requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

struct Vector {
    std::string name;
    std::string bytes;
    std::string text;
};

class Base64Vector : public ::testing::TestWithParam<Vector> {};

TEST_P(Base64Vector, EncodesAndDecodesBothWays) {
    const Vector& v = GetParam();
    EXPECT_EQ(base64url_encode(v.bytes), v.text);
    const auto back = base64url_decode(v.text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, v.bytes);
}

// The byte pair 0xFB 0xFF splits into 62, 63 and 60, giving "-", "_" and "8". Strings holding zero
// bytes pass their length, as a plain literal would stop at the first zero.
INSTANTIATE_TEST_SUITE_P(
    Known, Base64Vector,
    ::testing::Values(Vector{"Empty", "", ""}, Vector{"OneByte", "f", "Zg"}, Vector{"TwoBytes", "fo", "Zm8"},
                      Vector{"ThreeBytes", "foo", "Zm9v"}, Vector{"FourBytes", "foob", "Zm9vYg"},
                      Vector{"FiveBytes", "fooba", "Zm9vYmE"}, Vector{"SixBytes", "foobar", "Zm9vYmFy"},
                      // 0xFB 0xFF uses the two characters that differ from the standard alphabet.
                      Vector{"MinusAndUnderscore", std::string("\xFB\xFF", 2), "-_8"},
                      Vector{"ZeroBytes", std::string("\0\0\0", 3), "AAAA"}),
    [](const auto& info) { return info.param.name; });

struct Reject {
    std::string name;
    std::string text;
};

class Base64Reject : public ::testing::TestWithParam<Reject> {};

TEST_P(Base64Reject, GivesNothing) { EXPECT_FALSE(base64url_decode(GetParam().text).has_value()); }

// "Zg" is "f" with four spare zero bits; "Zh" sets the lowest of them, so two texts would
// otherwise mean the same byte.
INSTANTIATE_TEST_SUITE_P(
    Rules, Base64Reject,
    ::testing::Values(Reject{"LoneCharacterInLastGroup", "Zm9vY"}, Reject{"SingleCharacter", "Z"},
                      Reject{"UnusedBitsAfterOneByte", "Zh"}, Reject{"UnusedBitsAfterTwoBytes", "Zm9"},
                      Reject{"Padding", "Zg=="}, Reject{"PlusFromStandardAlphabet", "Zm+v"},
                      Reject{"SlashFromStandardAlphabet", "Zm/v"}, Reject{"Space", "Zm 9v"},
                      Reject{"LineFeed", "Zm9v\n"}, Reject{"NonAscii", "Zm\xC3\xA9"},
                      Reject{"NulByte", std::string("Zm\0v", 4)}),
    [](const auto& info) { return info.param.name; });

// Every byte value at every position of the three-byte group survives a round trip.
TEST(Base64, EveryByteValueRoundTripsInEveryGroupPosition) {
    for (int b = 0; b < 256; ++b) {
        for (std::size_t len = 1; len <= 4; ++len) {
            std::string bytes(len, 'x');
            // The varied byte is last, so length 4 puts it at the start of a second group.
            bytes[len - 1] = static_cast<char>(b);
            const std::string text = base64url_encode(bytes);
            // Rounds len * 4 / 3 up: lengths 1 to 4 give 2, 3, 4 and 6 characters.
            EXPECT_EQ(text.size(), (len * 4 + 2) / 3);
            const auto back = base64url_decode(text);
            ASSERT_TRUE(back.has_value()) << "byte " << b << " length " << len;
            EXPECT_EQ(*back, bytes);
        }
    }
}

}  // namespace
}  // namespace tessaphon
