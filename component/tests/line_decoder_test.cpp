// The component's line decoder on synthesized bursts (both message kinds) and on
// bit strings built character by character for the frame search's rules.
#include "component/line_decoder.h"
#include "signalpath/descramble.h"
#include "standin/callerid_burst.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <numbers>
#include <span>

namespace component {
namespace {

using decoding::BitString;
using standin::MessageFormat;

// A capture as the device sends it: the burst of `message` from `markBits` of mark on,
// at zero level `level` on the given line position, scrambled.
std::vector<int> rawCapture(std::span<const std::uint8_t> message, int position, int markBits = 40,
                            double amplitude = 48.0, int level = 128) {
    standin::BurstLayout layout;
    layout.seizureBits = 0;
    layout.markBits = markBits;
    standin::FskSettings fsk;
    fsk.amplitude = amplitude;
    const standin::Signal signal = standin::modulate(standin::burstBits(message, layout), fsk);
    std::vector<int> raw(kCaptureSamples + 1, 0);
    for (int i = 0; i < kCaptureSamples; ++i) {
        int v = level + (i < static_cast<int>(signal.size()) ? signal[i] : 0);
        v = std::clamp(v, 0, 255);
        raw[i] = signalpath::scramble(position, static_cast<signalpath::SampleValue>(v));
    }
    return raw;
}
std::vector<int> rawCapture(MessageFormat format, const standin::CallInfo& call, int position,
                            int markBits = 40, double amplitude = 48.0) {
    return rawCapture(standin::buildMessage(format, call), position, markBits, amplitude);
}

struct BurstCase {
    const char* name;
    MessageFormat format;
    std::string number;
    int position;
    std::optional<std::string> expected;
};

TEST(ComponentLineDecoder, DecodesBurstsOfBothMessageKinds) {
    const BurstCase cases[] = {
        {"multiple data, 11 digits", MessageFormat::MultipleData, "05321234567", 1, "05321234567"},
        {"multiple data, 13 digits", MessageFormat::MultipleData, "9053212345678", 2,
         "9053212345678"},
        {"multiple data, 3 digits", MessageFormat::MultipleData, "112", 3, "112"},
        {"single data, 10 digits", MessageFormat::SingleData, "2125551234", 4, "2125551234"},
        {"single data, date and time only", MessageFormat::SingleData, "", 1, ""},
        // Two digits: the length character reads 2 and is passed over.
        {"multiple data, 2 digits", MessageFormat::MultipleData, "12", 2, std::nullopt},
    };
    LineDecoder decoder;
    for (const BurstCase& c : cases) {
        std::vector<int> buffer = rawCapture(c.format, {"12250930", c.number, ""}, c.position);
        EXPECT_EQ(decoder.DecodeLineCallerId(buffer, c.position, 128), c.expected) << c.name;
    }
}

TEST(ComponentLineDecoder, CorrectsTheCaptureInPlaceAndRefusesAQuietOne) {
    LineDecoder decoder;
    std::vector<int> loud = rawCapture(MessageFormat::MultipleData, {"12250930", "5551234", ""}, 3);
    const std::vector<int> raw = loud;
    ASSERT_EQ(decoder.DecodeLineCallerId(loud, 3, 128), "5551234");
    for (int i : {0, 100, kCaptureSamples - 1})
        EXPECT_EQ(loud[i], signalpath::descramble(3, static_cast<std::uint8_t>(raw[i])) - 128);

    // Peak 6: the running mean of |x| falls below 5 early on, however clean the burst.
    std::vector<int> quiet =
        rawCapture(MessageFormat::MultipleData, {"12250930", "5551234", ""}, 3, 40, 6.0);
    EXPECT_EQ(decoder.DecodeLineCallerId(quiet, 3, 128), std::nullopt);
    EXPECT_EQ(quiet.back(), quiet[kCaptureSamples]) << "samples after the failure stay raw";

    std::vector<int> shortBuffer(100, 0);
    EXPECT_EQ(decoder.DecodeLineCallerId(shortBuffer, 1, 128), std::nullopt);
}

// A number is raised only when its message proves it: a burst whose checksum does not
// hold raises nothing, however clean; a capture read around a level that is not the
// line's (a level taken on a swing of the line) raises the caller's number or none,
// never the digits that a misread length or a misread bit would make of it.
TEST(ComponentLineDecoder, RaisesOnlyANumberItsMessageProves) {
    LineDecoder decoder;
    for (const MessageFormat format : {MessageFormat::SingleData, MessageFormat::MultipleData}) {
        auto message = standin::buildMessage(format, {"12250930", "5551234", ""});
        message.back() ^= 0x10;
        std::vector<int> broken = rawCapture(message, 2);
        EXPECT_EQ(decoder.DecodeLineCallerId(broken, 2, 128), std::nullopt)
            << "a checksum that does not hold";
    }
    const std::pair<MessageFormat, standin::CallInfo> calls[] = {
        {MessageFormat::MultipleData, {"12250930", "5551234", ""}},
        {MessageFormat::MultipleData, {"12250930", "3125550100", "AYSE YILMAZ"}},
        {MessageFormat::MultipleData, {"12250930", "112", ""}},
        {MessageFormat::SingleData, {"12250930", "2125551234", ""}},
        {MessageFormat::SingleData, {"12100815", "5551234", ""}},
    };
    for (const auto& [format, call] : calls) {
        const auto message = standin::buildMessage(format, call);
        for (int levelError = -30; levelError <= 30; ++levelError) {
            for (const int markBits : {12, 40, 100}) {
                std::vector<int> buffer = rawCapture(message, 4, markBits, 48.0, 128 + levelError);
                const auto number = decoder.DecodeLineCallerId(buffer, 4, 128);
                const std::string at = call.number + " read " + std::to_string(levelError) +
                                       " off its level, " + std::to_string(markBits) + " marks";
                if (number) {
                    EXPECT_EQ(*number, call.number) << at;
                } else {
                    EXPECT_GT(std::abs(levelError), 8) << at << ": expected " << call.number;
                }
            }
        }
    }
}

// A line that hums (mains hum beside the line) swings around its level within a burst:
// the tone decision reads each sample around the level where the hum has it, so the
// number comes through, whatever the hum's phase at the message.
TEST(ComponentLineDecoder, ReadsABurstOverAHum) {
    LineDecoder decoder;
    for (const MessageFormat format : {MessageFormat::SingleData, MessageFormat::MultipleData}) {
        const auto message = standin::buildMessage(format, {"12100930", "02325550001", ""});
        const std::vector<int> clean = rawCapture(message, 2, 100);
        for (const double hz : {50.0, 60.0}) {
            for (const double amplitude : {25.0, 40.0}) {
                for (int phase = 0; phase < 8; ++phase) {
                    std::vector<int> buffer = clean;
                    for (int i = 0; i < kCaptureSamples; ++i) {
                        const int value =
                            signalpath::descramble(2, static_cast<signalpath::RawSample>(clean[i]));
                        const double hum = amplitude * std::sin(2 * std::numbers::pi * hz *
                                                                (i + 20 * phase) / 8000.0);
                        buffer[i] = signalpath::scramble(
                            2, static_cast<signalpath::SampleValue>(
                                   std::clamp(value + static_cast<int>(std::lround(hum)), 0, 255)));
                    }
                    EXPECT_EQ(decoder.DecodeLineCallerId(buffer, 2, 128), "02325550001")
                        << (format == MessageFormat::SingleData ? "single" : "multiple")
                        << "-data message over a hum of " << hz << " Hz, amplitude " << amplitude
                        << ", phase " << phase;
                }
            }
        }
    }
}

// Bit strings character by character: asynchronous characters and mark runs.
std::string character(unsigned byte) {
    std::string bits = "0";
    for (int b = 0; b < 8; ++b)
        bits += (byte >> b) & 1 ? '1' : '0';
    return bits + "1";
}
std::string digits(const std::string& text) {
    std::string bits;
    for (char c : text)
        bits += character(static_cast<unsigned char>(c));
    return bits;
}
std::string numberParameter(const std::string& number, int length = -1) {
    return character(0x02) + character(length < 0 ? number.size() : length) + digits(number);
}
std::string singleData(int length, const std::string& dateTime, const std::string& number) {
    return std::string(10, '1') + character(0x04) + character(length) + digits(dateTime) +
           digits(number);
}

std::optional<std::string> search(const std::string& text, int startN = 0) {
    const BitString bits = BitString::fromText(text);
    int n = startN;
    return readFrame(searchFrame(bits, bits.size() - 1, n));
}

TEST(ComponentFrameSearch, FollowsTheLengthAndHeaderRules) {
    const std::string marks(20, '1');
    struct Case {
        const char* name;
        std::string bits;
        std::optional<std::string> expected;
    } cases[] = {
        {"a number parameter", marks + numberParameter("5551234") + marks, "5551234"},
        {"lengths 2 and 14 are passed over",
         marks + numberParameter("12") + numberParameter("12345678901234") +
             numberParameter("5551234") + marks,
         "5551234"},
        {"single data with a number", marks + singleData(18, "12250930", "2125551234") + marks,
         "2125551234"},
        {"single data of date and time only", marks + singleData(8, "12250930", "") + marks, ""},
        {"single data shorter than its date and time",
         marks + singleData(7, "12250930", "") + marks, std::nullopt},
        {"a single-data number that runs past the end",
         marks + singleData(18, "12250930", "2125551234").substr(0, 200), std::nullopt},
        {"a single-data header ends the search even when its frame fails",
         marks + singleData(18, "12250930", "21") + marks + numberParameter("5551234") + marks,
         std::nullopt},
        {"a digit above 9", marks + numberParameter("555:234") + marks, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(search(c.bits), c.expected) << c.name;
}

TEST(ComponentFrameSearch, KeepsTheDigitCountWhenALengthIsCutShort) {
    // The length character's data bits end with the string: the count of the run is
    // kept, and its frame has no room there.
    const std::string text = std::string(20, '1') + character(0x02) + "0101";
    const BitString bits = BitString::fromText(text);
    int n = 7;
    const FrameSearch found = searchFrame(bits, bits.size() - 1, n);
    EXPECT_EQ(n, 7);
    ASSERT_TRUE(found.frame);
    EXPECT_EQ(readFrame(found), std::nullopt);

    const BitString whole = BitString::fromText(std::string(20, '1') + numberParameter("5551234"));
    searchFrame(whole, whole.size() - 1, n);
    EXPECT_EQ(n, 7) << "replaced by a complete length character";
    int m = 0;
    const BitString tooLong =
        BitString::fromText(std::string(20, '1') + numberParameter("12345678901234"));
    EXPECT_FALSE(searchFrame(tooLong, tooLong.size() - 1, m).frame);
    EXPECT_EQ(m, 14) << "a passed-over length still replaces the count";
}

} // namespace
} // namespace component
