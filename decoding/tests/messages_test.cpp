/*
 * Checks message-level proofs on bit texts built by frame_text. provenMessageLength must accept
 * only a whole multiple-data message whose checksum sums. numberParameterProven must need that
 * message whole and the parameter on one of its parameter boundaries. plausibleDateTime must keep
 * month, day, hour and minute in range. findSingleDataFrame must take a whole header, or a cut one
 * the message proves. The number() frame of what it finds must then decode the digits after the
 * date and time.
 */
#include "decoding/messages.h"
#include "decoding/tests/frame_text.h"

#include <gtest/gtest.h>
#include <optional>

namespace decoding {
namespace {

using namespace decoding::testing;

// A multiple-data message of date and time, number and name.
std::string multipleData() {
    // The body is 25 characters: 2 + 8 for the date and time, 2 + 7 for the number and 2 + 4 for
    // the name. With type, length and checksum the message is 28 characters, 280 bits.
    return message(kMultipleDataMessageType, "\x01\x08"
                                             "12100815"
                                             "\x02\x07"
                                             "5551234"
                                             "\x07\x04"
                                             "AYSE");
}

TEST(MessageChecksum, ProvesAWholeMessageOnly) {
    const std::string whole = multipleData();
    struct Case {
        const char* name;
        std::string text;
        std::optional<int> length;
    };
    std::string wrongSum = whole;
    wrongSum[wrongSum.size() - 3] ^= 1; // a data bit of the checksum
    std::string noStop = whole;
    noStop[10 * 5 - 1] = '0'; // the stop bit of the body's third character
    const Case cases[] = {
        {"whole", marks(5) + whole + marks(5), 25},
        {"a checksum that does not sum", marks(5) + wrongSum, std::nullopt},
        {"a character without its stop bit", marks(5) + noStop, std::nullopt},
        {"cut by the end before its checksum", marks(5) + whole.substr(0, whole.size() - 4),
         std::nullopt},
        {"another type", marks(5) + message(kSingleDataMessageType, "121008155551234"),
         std::nullopt},
    };
    for (const auto& c : cases) {
        const BitString bits = BitString::fromText(c.text);
        // The type character stands at 6, after five marks; the whole case gives 25, the body's
        // character count.
        EXPECT_EQ(provenMessageLength(bits, 6, kMultipleDataMessageType), c.length) << c.name;
    }
}

// A calling-number parameter is proven by the multiple-data message it is one
// parameter of, shown whole with a checksum that holds.
TEST(NumberParameter, IsProvenByItsWholeMessage) {
    const std::string whole = multipleData(); // the parameter 12 characters in
    // The message's type and length, then the 2 + 8 date-and-time characters, come before it, so
    // after five marks it stands at 6 + 120 = 126.
    const int parameterAt = 6 + 10 * 12;
    std::string wrongSum = whole;
    wrongSum[wrongSum.size() - 3] ^= 1;
    // A name whose characters include 0x02 0x03 "123": a parameter's look inside another.
    const std::string inName = message(kMultipleDataMessageType, "\x01\x08"
                                                                 "12100815"
                                                                 "\x07\x05"
                                                                 "\x02\x03"
                                                                 "123");
    struct Case {
        const char* name;
        std::string text;
        int at;
        bool proven;
    };
    // Cutting three bits and the five marks moves the parameter 8 earlier. In inName the 0x02 0x03
    // "123" starts at character 14, inside the name's body. parameterAt - 100 = 26 is the
    // date-and-time parameter's type 0x01.
    const Case cases[] = {
        {"one parameter of a whole message", marks(5) + whole + marks(5), parameterAt, true},
        {"a checksum that does not hold", marks(5) + wrongSum, parameterAt, false},
        {"the message's type cut off", whole.substr(3) + marks(5), parameterAt - 8, false},
        {"its checksum cut off", marks(5) + whole.substr(0, whole.size() - 2), parameterAt, false},
        {"not on a parameter's place", marks(5) + inName, 6 + 10 * 14, false},
        {"not the parameter's type", marks(5) + whole, parameterAt - 100, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numberParameterProven(BitString::fromText(c.text), c.at), c.proven) << c.name;
}

// Each field is bounded: month 00 and 13, day 00 and 32, hour 24 and minute 60 fail, as does ':'
// as the last digit, while 01010000 and 12312359 pass at both ends.
TEST(DateAndTime, ReadAsMonthDayHourMinute) {
    const std::pair<const char*, bool> cases[] = {
        {"12100815", true},  {"01010000", true},  {"12312359", true},  {"00100815", false},
        {"13100815", false}, {"12000815", false}, {"12320815", false}, {"12102415", false},
        {"12100860", false}, {"1210081:", false},
    };
    for (const auto& [dateTime, plausible] : cases) {
        const BitString bits = BitString::fromText(characters(dateTime));
        EXPECT_EQ(plausibleDateTime(bits, 1), plausible) << dateTime;
    }
}

// A single-data message whole behind its marks, or as a capture that began late takes
// it: from some character of its header or of its date and time on.
struct SingleDataCase {
    const char* name;
    std::string text;
    std::optional<int> typeAt; // where the frame puts the type character
    int length = 0;            // the digits it counts
};

TEST(SingleDataFrameSearch, TakesAWholeHeaderOrACutOneTheMessageProves) {
    const std::string whole = marks(10) + message(0x04, "121008155551234");
    const auto cut = [](const std::string& text, std::size_t from) {
        return text.substr(from) + marks(20);
    };
    std::string wrongChecksum = whole;
    wrongChecksum[wrongChecksum.size() - 2] ^= 1;
    const std::string numberAfterMark = marks(10) + character(0x01) + character(0x08) +
                                        characters("12100815") + numberParameter("05321234567");
    // In whole the type fills 11..20, the length 21..30, the date and time 31..110 and the number
    // 111..180. Cutting the first k bits therefore puts the type at 11 - k: -2 for k = 13, and -19
    // for k = 30, where the first date digit's start bit becomes position 1.
    const SingleDataCase cases[] = {
        {"whole, after seizure and marks", "0101" + whole + marks(20), 15, 15},
        {"cut at data bit 2 of the type", cut(whole, 13), -2, 15},
        {"cut at the type's stop bit", cut(whole, 19), -8, 15},
        {"cut at the length's start bit", cut(whole, 20), -9, 15},
        {"cut inside the length character", cut(whole, 25), -14, 15},
        {"cut at the first date digit's start bit", cut(whole, 30), -19, 15},
        {"cut inside the first date digit", cut(whole, 31), std::nullopt},
        {"cut inside the fifth date digit", cut(whole, 72), std::nullopt},
        {"a checksum that does not sum", cut(wrongChecksum, 13), std::nullopt},
        {"a date that is no date", cut(marks(10) + message(0x04, "131008155551234"), 13),
         std::nullopt},
        {"a multiple-data message", cut(marks(10) + multipleData(), 13), std::nullopt},
        {"a calling-number parameter whose type is cut", cut(numberAfterMark + marks(20), 104),
         std::nullopt},
        {"the same with the message's checksum behind it",
         cut(numberAfterMark + character(0x42) + marks(10), 104), std::nullopt},
        {"the checksum reads as a digit", cut(marks(10) + message(0x04, "121009308888888810"), 13),
         -2, 18},
        {"length 8: the date and time only", cut(marks(10) + message(0x04, "12100815"), 13), -2, 8},
        {"length 7 is no single-data frame",
         cut(marks(10) + singleDataMessage("12100815", "", 7) + character(0x42), 13), std::nullopt},
        {"a length counting a digit more than follow",
         cut(marks(10) + singleDataMessage("12100815", "555123", 15) + character(0x42), 13),
         std::nullopt},
        {"length 21: thirteen digits are taken",
         marks(10) + singleDataMessage("12100815", "9053212345678") + marks(10), 11, 21},
        {"length 22: fourteen digits are not",
         marks(10) + singleDataMessage("12100815", "90532123456789") + marks(10), std::nullopt},
        {"length bits cut off by the end", whole.substr(13, 15), std::nullopt},
    };
    for (const auto& c : cases) {
        const BitString bits = BitString::fromText(c.text);
        // The lengths rule 0..13 counts the digits after the date and time: a length of 21 leaves
        // 13 and is taken, while 22 leaves 14 and is not. The frame's n is the whole message
        // length, 15 for 8 + 7.
        const auto frame = findSingleDataFrame(bits, 1, 266, {0, 13});
        ASSERT_EQ(frame.has_value(), c.typeAt.has_value()) << c.name;
        if (!frame)
            continue;
        EXPECT_EQ(frame->message.start, *c.typeAt) << c.name;
        EXPECT_EQ(frame->message.n, c.length) << c.name;
        EXPECT_TRUE(frame->message.passesBoundaryChecks()) << c.name;
    }
}

TEST(SingleDataFrame, TheNumberFollowsTheDateAndTime) {
    struct Case {
        const char* dateTime;
        const char* number;
    };
    const Case cases[] = {{"12100815", "5551234"},
                          {"12100930", "3125550100"},
                          {"01010815", "112"},
                          {"12100815", "05321234567"}};
    for (const auto& c : cases) {
        // Each message is cut at data bit 2 of its type, so the type stands at -2. The number
        // frame starts 80 bits after the type, at 78, which puts its length character's place on
        // the last date digit at 88..97 and its first digit at 98.
        const std::string text =
            (marks(10) + message(0x04, std::string(c.dateTime) + c.number)).substr(13) + marks(30);
        const BitString bits = BitString::fromText(text);
        const auto frame = findSingleDataFrame(bits, 1, 266, {0, 13});
        ASSERT_TRUE(frame) << c.number;
        const CountedFrame number = frame->number();
        EXPECT_TRUE(number.passesBoundaryChecks()) << c.number;
        std::string decoded;
        // kept is primed with the expected number, so an agreeing frame is not new, and accepted()
        // then rests on the digit and length marks.
        std::string kept = c.number;
        EXPECT_TRUE(judgeFrame(number, decoded, kept).accepted()) << c.number;
        EXPECT_EQ(decoded, c.number);
    }
}

} // namespace
} // namespace decoding
