/*
 * Checks BitString's pattern search against a plain 1-based text comparison. Random strings of
 * marks and spaces are built at many lengths, from empty up to kCapacity. For each of five
 * patterns, three things must agree with the comparison at every position from 0 to two past the
 * end: the PositionSet from positionsOf, the single-position matches, and the runsOfOnes search
 * for ten ones. Smaller cases cover patterns running past the end, clipped matches that start
 * before the string, shifting and combining PositionSets, and fields read least significant bit
 * first.
 */
#include "decoding/bit_string.h"

#include <gtest/gtest.h>
#include <random>

namespace decoding {
namespace {

// The text comparison the positions stand for: Mid(text, pos, len) = pattern.
bool textMatches(const std::string& text, int pos, std::string_view pattern) {
    // Positions count from 1, so 0 never matches, and neither does a pattern overrunning the text:
    // a 6-character pattern at 9 of a 13-character text needs 8 + 6 = 14 > 13.
    if (pos < 1 || pos - 1 + pattern.size() > text.size())
        return false;
    return text.compare(static_cast<std::size_t>(pos - 1), pattern.size(), pattern) == 0;
}

// Each character becomes '1' with a chance of about onesPercent in 100, so 20, 50 and 90 give
// sparse, even and dense strings.
std::string randomText(std::mt19937& rng, int length, int onesPercent) {
    std::string t(static_cast<std::size_t>(length), '0');
    for (char& c : t)
        if (static_cast<int>(rng() % 100) < onesPercent)
            c = '1';
    return t;
}

// The patterns are one, six, ten and twenty-one characters long; two of the ten-character ones
// differ, so equal lengths with different contents are compared too.
constexpr Pattern kTen{"0010000001"};
constexpr Pattern kSix{"110010"};
constexpr Pattern kOne{"1"};
constexpr Pattern kRun{"1111111111"};
constexpr Pattern kLong{"111111111100010000010"};

// The positions of P in `bits` against the text comparison at every position.
template <Pattern P>
void expectPositions(const BitString& bits, const std::string& text, std::string_view pattern) {
    const PositionSet set = bits.positionsOf<P>();
    const int length = bits.size();
    // Positions 0, length + 1 and length + 2 are included, so a set holding anything outside the
    // string fails here.
    for (int pos = 0; pos <= length + 2; ++pos) {
        const bool expected = textMatches(text, pos, pattern);
        ASSERT_EQ(set.contains(pos), expected)
            << pattern << " at " << pos << " of a " << length << "-bit string";
        ASSERT_EQ(bits.matches(pos, P), expected);
    }
}

TEST(BitString, PatternPositionsAreThoseOfTheTextComparison) {
    std::mt19937 rng(7);
    // Lengths 63, 64 and 65 straddle 64, and 0 gives a string where no pattern can match.
    for (int length : {0, 1, 9, 10, 63, 64, 65, 128, 257, 267, 732, BitString::kCapacity}) {
        for (int ones : {20, 50, 90}) {
            const std::string text = randomText(rng, length, ones);
            const BitString bits = BitString::fromText(text);
            ASSERT_EQ(bits.text(), text);
            expectPositions<kTen>(bits, text, "0010000001");
            expectPositions<kSix>(bits, text, "110010");
            expectPositions<kOne>(bits, text, "1");
            expectPositions<kRun>(bits, text, "1111111111");
            expectPositions<kLong>(bits, text, "111111111100010000010");
            // Runs of ones found by doubling are the positions of the same pattern.
            const PositionSet runs = bits.runsOfOnes<kRun.length>();
            for (int pos = 0; pos <= length + 2; ++pos)
                ASSERT_EQ(runs.contains(pos), textMatches(text, pos, "1111111111"))
                    << "a run of ten at " << pos << " of a " << length << "-bit string";
        }
    }
}

TEST(BitString, PatternReachingPastTheEndDoesNotMatch) {
    // "10010" stands at 9..13 and the string ends there.
    const BitString bits = BitString::fromText("0000000110010");
    EXPECT_TRUE(bits.matches(8, kSix));
    // "100101" at 9 needs a sixth character at 14, one past the 13-character string.
    EXPECT_FALSE(bits.matches(9, Pattern{"100101"}));
    constexpr Pattern kPastTheEnd{"100101"};
    // firstIn gives 0 when the range holds no position of the set.
    EXPECT_EQ(bits.positionsOf<kPastTheEnd>().firstIn(1, 100), 0);
}

TEST(BitString, ClippedPatternComparesOnlyWhatLiesInTheString) {
    const Pattern p{"110010"};
    const BitString bits = BitString::fromText("0010111");
    // At start -1 the pattern spans -1..4, so only its last four characters "0010" are compared,
    // with positions 1..4.
    EXPECT_TRUE(bits.matchesClipped(-1, p)) << "\"0010\" at 1";
    EXPECT_FALSE(bits.matchesClipped(-2, p)) << "\"010\" is not at 1";
    EXPECT_TRUE(bits.matchesClipped(-4, p)) << "\"0\" at 1";
    EXPECT_FALSE(bits.matchesClipped(-5, p)) << "nothing of it in the string";
    EXPECT_EQ(bits.matchesClipped(2, p), bits.matches(2, p));
    EXPECT_FALSE(BitString::fromText("001").matchesClipped(-1, p)) << "it reaches past the end";
}

TEST(PositionSet, ShiftIntersectAndFirst) {
    // Marks at 3 and 70, spaces elsewhere.
    std::string text(100, '0');
    text[2] = '1';
    text[69] = '1';
    const BitString bits = BitString::fromText(text);
    const PositionSet ones = bits.positionsOf<kOne>();
    EXPECT_EQ(ones.firstIn(1, 100), 3);
    EXPECT_EQ(ones.firstIn(4, 100), 70);
    // Neither mark lies in 4..69, so the answer is 0.
    EXPECT_EQ(ones.firstIn(4, 69), 0);
    // before(k) moves each position down by k: the mark at 70 becomes 3, and the one at 3 falls
    // off the start.
    const PositionSet before67 = ones.before(67); // p + 67 is a mark
    EXPECT_EQ(before67.firstIn(1, 100), 3);
    EXPECT_FALSE(before67.contains(70));
    EXPECT_EQ((ones & before67).firstIn(1, 100), 3);
    // before(1) holds 2 and 69, so the union with 3 and 70 starts at 2.
    EXPECT_EQ((ones.before(1) | ones).firstIn(1, 100), 2);
    EXPECT_FALSE(ones.contains(0));
}

TEST(BitString, FieldReadsLeastSignificantFirst) {
    const BitString bits = BitString::fromText("0101000011");
    // Positions 2..5 read "1010"; taken least significant first, that is bit 0 = 1 and bit 2 = 1,
    // which makes 5.
    EXPECT_EQ(bits.field(2, 4), 0b0101u); // "1010": bits 0 and 2
    EXPECT_EQ(bits.field(9, 2), 0b11u);
    std::array<char, 8> out;
    // Positions 3..7 are copied into the caller's eight-character buffer.
    EXPECT_EQ(bits.text(3, 5, out), "01000");
}

} // namespace
} // namespace decoding
