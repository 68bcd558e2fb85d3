/*
 * Checks the counted-frame layer on bit texts built by the frame_text helpers. Named patterns must
 * match the characters they stand for, and characterAt and digitCharacterAt must read only whole
 * characters. findCountedFrame must take the first number parameter in the search range whose
 * length the lengths rule accepts. passesBoundaryChecks must catch broken start, stop and tail
 * bits and frames cut by the end. judgeFrame must decode the digits and set its digit, length and
 * new marks against the number kept from before.
 */
#include "decoding/frames.h"
#include "decoding/tests/frame_text.h"

#include <gtest/gtest.h>
#include <optional>

namespace decoding {
namespace {

using namespace decoding::testing;

TEST(FramePatterns, AreTheCharactersTheyName) {
    EXPECT_TRUE(BitString::fromText(character(0x02)).matches(1, NumberParameterPattern));
    EXPECT_TRUE(BitString::fromText(character('0')).matches(1, LeadingZeroDigitPattern));
    for (char d = '0'; d <= '9'; ++d) {
        const BitString two = BitString::fromText(characters(std::string{d, '5'}));
        // Both patterns are matched from data bit 4 of a digit: position 6 of the first character
        // and 16 of the second, where every digit '0' to '9' shares the upper nibble 3.
        EXPECT_TRUE(two.matches(6, DigitBoundaryPattern)) << d;
        EXPECT_TRUE(two.matches(16, LastDigitTailPattern)) << d;
    }
    EXPECT_TRUE(BitString::fromText(marks(10)).matches(1, MarkRunPattern));
}

// A character is read where its start and stop bits stand and it lies wholly in the
// string; a digit character is one of "0" to "9".
TEST(Characters, AreReadWholeAndDigitsKnown) {
    // Appended piece by piece: GCC 12 warns falsely on literal + string at -O3.
    std::string text = "1";
    text += characters("7:");
    text += character(0x02);
    text += "0";
    // The 32 bits are a mark at 1, '7' at 2..11, ':' at 12..21, 0x02 at 22..31, and a lone space
    // at 32 whose character would run past the end.
    const BitString bits = BitString::fromText(text);
    EXPECT_EQ(characterAt(bits, 2), std::optional<std::uint8_t>('7'));
    EXPECT_EQ(characterAt(bits, 22), std::optional<std::uint8_t>(0x02));
    EXPECT_FALSE(characterAt(bits, 1)) << "no start bit";
    EXPECT_FALSE(characterAt(bits, 3)) << "no stop bit";
    EXPECT_FALSE(characterAt(bits, 32)) << "past the end";
    EXPECT_FALSE(characterAt(bits, 0));
    EXPECT_TRUE(digitCharacterAt(bits, 2));
    EXPECT_FALSE(digitCharacterAt(bits, 12)) << "\":\" is no digit";
    EXPECT_FALSE(digitCharacterAt(bits, 22)) << "nor is 0x02";
    // 0x30 to 0x3F all share the upper nibble 3, so ':' to '?' are rejected only on their lower
    // nibble.
    for (int d = 0; d <= 15; ++d) {
        const BitString one = BitString::fromText(character(static_cast<std::uint8_t>(0x30 + d)));
        EXPECT_EQ(digitCharacterAt(one, 1), d <= 9) << "0x3" << d;
    }
}

struct SearchCase {
    const char* name;
    std::string text;
    int start; // 0: no frame
    int n;
};

TEST(CountedFrameSearch, TakesTheFirstAcceptedLength) {
    // A frame starts at its type character, one past the lead marks. In the case with complete
    // length bits, the type fills 249..258 and the length's start bit and eight data bits fill
    // 259..267, with no stop bit, and its data bits read 3. In the case with cut length bits, one
    // data bit is missing.
    const SearchCase cases[] = {
        {"plain frame", placed(30, numberParameter("5551234"), 267), 31, 7},
        {"length 13 is taken", placed(5, numberParameter("1234567890123"), 267), 6, 13},
        {"length 14 is passed over for the next parameter",
         placed(5, numberParameter("12345678901234") + numberParameter("987"), 267), 166, 3},
        {"length 0 is taken", placed(5, numberParameter(""), 267), 6, 0},
        {"no parameter", marks(267), 0, 0},
        {"length bits cut off by the end", placed(249, character(0x02) + "01111111", 267), 0, 0},
        {"length bits complete at the end", placed(248, character(0x02) + "011000000", 267), 249,
         3},
        {"match beyond the search range", placed(266, character(0x02), 280), 0, 0},
        {"match at the last searched position", placed(265, numberParameter("1"), 300), 266, 1},
    };
    for (const auto& c : cases) {
        const BitString bits = BitString::fromText(c.text);
        // Searches positions 1 to 266 for a number parameter's type character and accepts lengths
        // 0 to 13.
        const auto frame = findCountedFrame(bits, 1, 266, {0, 13});
        if (c.start == 0) {
            EXPECT_FALSE(frame) << c.name;
            continue;
        }
        ASSERT_TRUE(frame) << c.name;
        EXPECT_EQ(frame->start, c.start) << c.name;
        EXPECT_EQ(frame->n, c.n) << c.name;
    }
}

TEST(CountedFrameSearch, LengthCutOffEndsTheSearchAtThatMatch) {
    // A cut-off length character ends the search; the lengths rule of a caller
    // may reject short ones and go on.
    const std::string text = placed(5, numberParameter("12", 2) + numberParameter("4567"), 267);
    const BitString bits = BitString::fromText(text);
    EXPECT_EQ(findCountedFrame(bits, 1, 266, {0, 13})->n, 2);
    // With a minimum of 3, the two-digit parameter at 6 is passed over, and the next one, 40 bits
    // on at 46, gives 4.
    EXPECT_EQ(findCountedFrame(bits, 1, 266, {3, 13})->n, 4);
}

struct CheckCase {
    const char* name;
    std::string text; // the frame from position 1
    int n;
    bool passes;
};

// Replaces the bit at 1-based position with c.
std::string withCharacterAt(std::string frame, int position, char c) {
    frame[static_cast<std::size_t>(position - 1)] = c;
    return frame;
}

TEST(CountedFrame, BoundaryChecks) {
    // In good, the type fills 1..10, the length 11..20, and digit k fills 10k + 11..10k + 20. So
    // digit 3's stop bit is 50, digit 10's start bit 111, its data bit 5 is 117 and its stop bit
    // 120, and cutting to 119 bits drops only that stop bit. 'A' (0x41) fails, while ':' (0x3A)
    // passes because it keeps the upper nibble 3.
    const std::string good = numberParameter("0123456789") + marks(20);
    const CheckCase cases[] = {
        {"clean ten digits", good, 10, true},
        {"stop bit of digit 3 missing", withCharacterAt(good, 50, '0'), 10, false},
        {"start bit of digit 10 missing", withCharacterAt(good, 111, '1'), 10, false},
        {"tail of the last digit broken", withCharacterAt(good, 117, '0'), 10, false},
        {"frame cut by the end of the string", good.substr(0, 119), 10, false},
        {"letter instead of a digit", numberParameter("12A4"), 4, false},
        {"length 0 looks at the length character", numberParameter(""), 0, false},
        {"one digit: only the tail", numberParameter("7"), 1, true},
        {"digit value above 9 keeps the upper nibble 3", numberParameter("1:3"), 3, true},
    };
    for (const auto& c : cases) {
        const BitString bits = BitString::fromText(c.text);
        EXPECT_EQ((CountedFrame{&bits, 1, c.n}.passesBoundaryChecks()), c.passes) << c.name;
    }
}

TEST(CountedFrame, FrameAnchoredBeforeTheStringReadsOnlyItsDigits) {
    // A frame whose first digit starts at position 3: its type and length
    // characters would lie before the string and are never read.
    const BitString bits = BitString::fromText("11" + characters("0612345678") + marks(20));
    // The start lies 20 bits before the first digit at 3, so the type and length characters would
    // fill -17..2, almost all of it before the string.
    const CountedFrame frame{&bits, 3 - 20, 10};
    EXPECT_TRUE(frame.passesBoundaryChecks());
    std::string number;
    // DigitExtraction returns false here and still writes all ten digits into number.
    EXPECT_FALSE(DigitExtraction(frame, number));
    EXPECT_EQ(number, "0612345678");
}

struct JudgeCase {
    const char* name;
    std::string digits; // as sent
    int n;
    std::string kept;
    std::string decoded;
    bool digitError, lengthError, isNew;
};

TEST(JudgeFrame, MarksAndAgreement) {
    const JudgeCase cases[] = {
        {"first frame is new", "5551234", 7, "", "5551234", false, false, true},
        {"agreeing frame is accepted", "5551234", 7, "5551234", "5551234", false, false, false},
        {"digit error drops the digit", "55:1234", 7, "", "551234", true, true, true},
        {"digit error agreeing with a kept error", "55:1234", 7, "551234", "551234", true, true,
         false},
        {"two digits are too few", "12", 2, "12", "12", false, true, false},
        {"three digits are enough", "123", 3, "123", "123", false, false, false},
    };
    for (const auto& c : cases) {
        const BitString bits = BitString::fromText(numberParameter(c.digits, c.n) + marks(10));
        // decoded starts stale to show that judgeFrame replaces it. Every case expects kept to
        // come back equal to decoded, and isNew is expected exactly where kept differed before.
        // Dropping the ':' leaves six digits against a length of seven, and that case expects the
        // length mark too.
        std::string decoded = "stale";
        std::string kept = c.kept;
        const FrameMarks m = judgeFrame(CountedFrame{&bits, 1, c.n}, decoded, kept);
        EXPECT_EQ(decoded, c.decoded) << c.name;
        EXPECT_EQ(kept, c.decoded) << c.name;
        EXPECT_EQ(m.digitError, c.digitError) << c.name;
        EXPECT_EQ(m.lengthError, c.lengthError) << c.name;
        EXPECT_EQ(m.isNew, c.isNew) << c.name;
        EXPECT_EQ(m.accepted(), !c.digitError && !c.lengthError && !c.isNew) << c.name;
    }
}

} // namespace
} // namespace decoding
