// The frame searches and the agreement rule of both decoders over scripted bit
// strings, one per pass and start offset.
#include "crmcontrol/line_decoder.h"
#include "decoding/tests/frame_text.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <utility>

namespace crmcontrol {
namespace {

using decoding::BitString;
using namespace decoding::testing;

struct Placed {
    int pass, offset;
    std::string text; // padded with marks to the pass's length
};

// Bit strings by pass and offset (marks where none is given), and the order in
// which the decoder asked for them.
class ScriptedPasses : public decoding::BitPasses {
public:
    explicit ScriptedPasses(const std::vector<Placed>& placed) {
        for (int pass = 0; pass < 2; ++pass)
            idle_[pass] = BitString::fromText(marks(kDecoderPasses[pass].bitCount()));
        for (const auto& p : placed) {
            const int size = kDecoderPasses[p.pass].bitCount();
            strings_[{p.pass, p.offset}] = BitString::fromText(placedText(p.text, size));
        }
    }
    static std::string placedText(const std::string& text, int size) {
        return placed(0, text, size);
    }

    const BitString& bitPass(int pass, int offset) override {
        asked.emplace_back(pass, offset);
        const auto it = strings_.find({pass, offset});
        return it != strings_.end() ? it->second : idle_[pass];
    }
    std::vector<std::pair<int, int>> asked;

private:
    std::map<std::pair<int, int>, BitString> strings_;
    BitString idle_[2];
};

// A frame of the calling-number parameter at position 1 + lead.
std::string counted(const std::string& digits, int lead = 30) {
    return marks(lead) + numberParameter(digits);
}
std::string brokenCounted(const std::string& digits, int lead = 30) {
    std::string t = counted(digits, lead);
    t[static_cast<std::size_t>(lead + 49)] = '0'; // stop bit of digit 3
    return t;
}
// Bits that are no character, then text.
std::string afterNoise(int lead, const std::string& text) {
    std::string t = std::string(static_cast<std::size_t>(lead), '0');
    for (int i = 1; i < lead; i += 3)
        t[static_cast<std::size_t>(i)] = '1';
    return t + text;
}
// Digits, one further character, ten marks, as a number ends a message.
std::string digitsThenMarks(const std::string& digits) {
    return characters(digits) + character(0x5A) + marks(10) + characters("\x7f\x7f");
}
// A calling-number parameter whose first digit stands at 1 + lead + 20: what a fixed
// frame finds when the parameter's type has been damaged.
std::string fixed(const std::string& digits, int lead = 40) {
    return afterNoise(lead, character(0x02) + character(static_cast<std::uint8_t>(digits.size())) +
                                digitsThenMarks(digits));
}

// The same from inside its parameter type on (as the counted-frame search never takes it).
std::string typeCut(const std::string& digits) {
    return fixed(digits, 0).substr(5);
}

// A single-data message as the control captures it, from data bit 2 of its type
// on, then marks.
std::string singleData(const std::string& number, const std::string& dateTime = "12100815") {
    return (marks(10) + message(0x04, dateTime + number)).substr(13) + marks(10);
}
std::string brokenDateTime(const std::string& number) {
    std::string t = singleData(number);
    t[static_cast<std::size_t>(7 + 10 * 4 + 9)] = '0'; // stop bit of the day's second digit
    return t;
}

// Every start offset of both passes.
constexpr std::size_t kAllOffsets = 77;
static_assert(kAllOffsets == 10 + 67);

enum class Search { Counted, SingleData, Fixed };

struct SearchCase {
    const char* name;
    std::vector<Placed> strings;
    std::optional<std::string> raised;
    std::pair<int, int> lastAsked; // the offset that found it, or the last of all
};

constexpr std::pair<int, int> kLastOffset{1, 66};

void runCases(const std::vector<SearchCase>& cases, Search search) {
    for (const auto& c : cases) {
        LineDecoder decoder(2);
        ScriptedPasses passes(c.strings);
        const auto found = search == Search::Counted      ? decoder.searchCountedFrames(passes)
                           : search == Search::SingleData ? decoder.searchSingleDataFrames(passes)
                                                          : decoder.FixedFrameDecoder(passes);
        ASSERT_EQ(found.has_value(), c.raised.has_value()) << c.name;
        if (c.raised) {
            EXPECT_EQ(*found, *c.raised) << c.name;
            EXPECT_EQ(decoder.DecodedNumber, *c.raised) << c.name;
        }
        ASSERT_FALSE(passes.asked.empty());
        EXPECT_EQ(passes.asked.back(), c.lastAsked) << c.name;
        EXPECT_EQ(passes.asked.size(),
                  static_cast<std::size_t>(c.lastAsked.first == 0 ? c.lastAsked.second + 1
                                                                  : 10 + c.lastAsked.second + 1))
            << c.name << ": offsets are visited in order, pass 0 first";
    }
}

TEST(CountedFrameDecoder, FrameSearchAndAgreement) {
    const std::string number = "5551234";
    const std::vector<SearchCase> cases = {
        {"one clean frame at one offset raises nothing",
         {{0, 3, counted(number)}},
         {},
         kLastOffset},
        {"two successive agreeing frames raise at the second",
         {{0, 3, counted(number)}, {0, 4, counted(number, 60)}, {0, 5, counted(number)}},
         number,
         {0, 4}},
        {"A, B with a digit error, C do not raise; D does",
         {{0, 1, counted(number)},
          {0, 2, counted("555:234")},
          {0, 3, counted(number)},
          {1, 7, counted(number)}},
         number,
         {1, 7}},
        {"A, B with a digit error, C and nothing more",
         {{0, 1, counted(number)}, {0, 2, counted("555:234")}, {0, 3, counted(number)}},
         {},
         kLastOffset},
        {"frames failing the checks between agreeing ones do not count",
         {{0, 1, counted(number)}, {0, 2, brokenCounted("1112223")}, {0, 6, counted(number)}},
         number,
         {0, 6}},
        {"a frame with other digits in between does",
         {{0, 1, counted(number)}, {0, 2, counted("1112223")}, {0, 6, counted(number)}},
         {},
         kLastOffset},
        {"length 14 is skipped and the frame behind it found",
         {{0, 0, counted("12345678901234", 5) + numberParameter(number)},
          {0, 1, counted("12345678901234", 5) + numberParameter(number)}},
         number,
         {0, 1}},
        {"lengths 1 and 2 are kept but never raised",
         {{0, 0, counted("12")}, {0, 1, counted("12")}, {0, 2, counted("7")}, {0, 3, counted("7")}},
         {},
         kLastOffset},
        {"a short frame replaces the kept number",
         {{0, 0, counted(number)}, {0, 1, counted("12")}, {0, 2, counted(number)}},
         {},
         kLastOffset},
        {"length bits cut off by the end give no frame",
         {{0, 0, marks(257) + character(0x02)}, {0, 1, marks(257) + character(0x02)}},
         {},
         kLastOffset},
        {"a failed first frame ends its offset",
         {{0, 0, brokenCounted(number, 5) + numberParameter(number)},
          {0, 1, brokenCounted(number, 5) + numberParameter(number)}},
         {},
         kLastOffset},
        {"the first pass-1 frame agrees with the last pass-0 frame",
         {{0, 9, counted(number)}, {1, 0, counted(number)}},
         number,
         {1, 0}},
        {"thirteen digits at the end of pass 1",
         {{1, 65, counted("1234567890123", 100)}, {1, 66, counted("1234567890123", 100)}},
         "1234567890123",
         {1, 66}},
        {"fourteen digits never",
         {{1, 65, counted("12345678901234")}, {1, 66, counted("12345678901234")}},
         {},
         kLastOffset},
    };
    runCases(cases, Search::Counted);
}

TEST(FixedFrameDecoder, FrameSearchAndAgreement) {
    const std::string eleven = "05321234567";
    const std::string seven = "5551234";
    // Its parameter cut by the string's start so that the length character's last
    // `shown` characters remain.
    const auto cutParameter = [](const std::string& digits, int shown) {
        return fixed(digits, 0).substr(static_cast<std::size_t>(20 - shown));
    };
    const std::vector<SearchCase> cases = {
        {"an 11-digit number beginning with 0 at two successive offsets",
         {{0, 4, fixed(eleven)}, {0, 5, fixed(eleven, 41)}},
         eleven,
         {0, 5}},
        {"a 7-digit number at two successive offsets",
         {{1, 20, fixed(seven)}, {1, 21, fixed(seven)}},
         seven,
         {1, 21}},
        {"where both conditions hold the 11-digit frame is taken (and fails here)",
         {{0, 0, afterNoise(40, numberParameter("0551234", 11) + digitsThenMarks("") + marks(40))},
          {0, 1, afterNoise(40, numberParameter("0551234", 11) + digitsThenMarks("") + marks(40))}},
         {},
         kLastOffset},
        {"the last 7 digits of a longer number are no number",
         {{0, 0, fixed("15321234567")}, {0, 1, fixed("15321234567")}},
         {},
         kLastOffset},
        {"digits behind characters that cannot be their parameter's are no number",
         {{0, 0, afterNoise(25, digitsThenMarks(seven))},
          {0, 1, afterNoise(25, digitsThenMarks(seven))}},
         {},
         kLastOffset},
        {"a parameter cut down to data bit 5 of its length",
         {{0, 0, cutParameter(seven, 4)}, {0, 1, cutParameter(seven, 4)}},
         seven,
         {0, 1}},
        {"a parameter cut inside its type",
         {{0, 0, cutParameter(eleven, 13)}, {0, 1, cutParameter(eleven, 13)}},
         eleven,
         {0, 1}},
        {"a parameter cut further shows no length",
         {{0, 0, cutParameter(seven, 3)},
          {0, 1, cutParameter(seven, 3)},
          {0, 2, cutParameter(seven, 0)}},
         {},
         kLastOffset},
        {"one clean frame only raises nothing", {{0, 0, fixed(eleven)}}, {}, kLastOffset},
        {"a mark run past the end of the string is not met",
         {{1, 0, fixed(eleven, 130)}, {1, 1, fixed(eleven, 130)}},
         {},
         kLastOffset},
        {"a digit error breaks the agreement",
         {{0, 0, fixed(seven)}, {0, 1, fixed("555:234")}, {0, 2, fixed(seven)}},
         {},
         kLastOffset},
    };
    runCases(cases, Search::Fixed);
}

// The number of a single-data message is the digits after its date and time, as
// many as its length character counts beyond them, under the same agreement rule.
TEST(SingleDataFrameDecoder, FrameSearchAndAgreement) {
    const std::string seven = "5551234";
    const std::vector<SearchCase> cases = {
        {"two successive agreeing frames raise the number after the date and time",
         {{0, 3, singleData(seven)}, {0, 4, singleData(seven)}},
         seven,
         {0, 4}},
        {"ten digits, at 09:30",
         {{1, 5, singleData("3125550100", "12100930")},
          {1, 6, singleData("3125550100", "12100930")}},
         "3125550100",
         {1, 6}},
        {"one frame raises nothing", {{0, 3, singleData(seven)}}, {}, kLastOffset},
        {"the date and time are checked as digits",
         {{0, 3, brokenDateTime(seven)}, {0, 4, brokenDateTime(seven)}},
         {},
         kLastOffset},
        {"a frame failing its checks between agreeing ones does not count",
         {{0, 3, singleData(seven)}, {0, 4, brokenDateTime("1112223")}, {0, 5, singleData(seven)}},
         seven,
         {0, 5}},
        {"the date and time alone are never raised",
         {{0, 3, singleData("")}, {0, 4, singleData("")}},
         {},
         kLastOffset},
        {"a calling-number parameter is not a single-data message",
         {{0, 3, counted(seven)}, {0, 4, counted(seven)}},
         {},
         kLastOffset},
    };
    runCases(cases, Search::SingleData);
}

// A capture that begins late takes a single-data message from some bit on: its digits
// are the date and time and the number, and a run of 7 or 11 of them followed by the
// checksum is no calling-number parameter.
TEST(FixedFrameDecoder, TakesNoDigitsOfASingleDataMessage) {
    for (const char* number : {"3125550100", "05321234567", "5551234"}) {
        const std::string whole = marks(10) + message(0x04, std::string("12100815") + number);
        for (std::size_t from = 0; from < whole.size(); ++from) {
            const std::string text = whole.substr(from) + marks(20);
            LineDecoder decoder(1);
            ScriptedPasses passes({{0, 0, text}, {0, 1, text}});
            const auto found = decoder.FixedFrameDecoder(passes);
            EXPECT_FALSE(found) << number << " from bit " << from << ": got " << *found;
        }
    }
}

TEST(LineDecoder, EachSearchRunsOnlyWithoutARaiseBeforeIt) {
    const std::string counted7 = counted("5551234") + characters("\x01\x01");
    struct Case {
        const char* name;
        std::vector<Placed> strings;
        const char* number;
        std::size_t asked; // bit strings asked for, over all searches
    };
    const Case cases[] = {
        {"one clean counted frame, then the fallback raises",
         {{0, 3, counted7}, {1, 10, typeCut("05321234567")}, {1, 11, typeCut("05321234567")}},
         "05321234567",
         2 * kAllOffsets + 10 + 12},
        {"no counted frame, then the single-data search raises",
         {{0, 3, singleData("5551234")}, {0, 4, singleData("5551234")}},
         "5551234",
         kAllOffsets + 5},
        {"a counted raise ends the run",
         {{0, 3, counted7},
          {0, 4, counted7},
          {1, 10, fixed("05321234567")},
          {1, 11, fixed("05321234567")}},
         "5551234",
         5},
        {"nothing in any", {{0, 3, counted7}}, nullptr, 3 * kAllOffsets},
    };
    for (const auto& c : cases) {
        LineDecoder decoder(1);
        ScriptedPasses passes(c.strings);
        const auto found = decoder.searchFrames(passes);
        ASSERT_EQ(found.has_value(), c.number != nullptr) << c.name;
        if (c.number) {
            EXPECT_EQ(*found, c.number) << c.name;
        }
        EXPECT_EQ(passes.asked.size(), c.asked) << c.name;
    }
}

TEST(FixedFrameDecoder, KeepsItsOwnAgreement) {
    // The counted-frame run keeps "5551234" from its last offset; the fixed-frame
    // run finds the same digits once, at its first offset, and must not agree.
    LineDecoder decoder(1);
    ScriptedPasses passes(
        {{1, 66, counted("5551234") + characters("\x01\x01")}, {0, 0, typeCut("5551234")}});
    EXPECT_FALSE(decoder.searchCountedFrames(passes));
    EXPECT_EQ(decoder.KeptNumber, "5551234");
    EXPECT_FALSE(decoder.FixedFrameDecoder(passes));
    EXPECT_EQ(decoder.KeptNumber, "5551234");
}

} // namespace
} // namespace crmcontrol
