// The stand-in's caller-ID bursts checked against an independent decoder: the
// ADSI receiver of spandsp (CLASS standard) must read back the same message.
#include "signalpath/descramble.h"
#include "standin/callerid_burst.h"
#include "standin/scenario.h"
#include "standin/tests/spandsp_burst.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <spandsp.h>
#include <string>
#include <vector>

namespace standin {
namespace {

// Lets a unique_ptr release a spandsp receive state with adsi_rx_free, so the receiver and the
// field parser free their state on every exit path, including a failed assertion.
struct RxDeleter {
    void operator()(adsi_rx_state_t* s) const { adsi_rx_free(s); }
};

// The messages spandsp delivers: type, length and body (the checksum it has checked).
class ClassReceiver {
public:
    // The state is built for the CLASS standard, with put as its callback and this as the user
    // data. Each message the receiver completes arrives through put, so the object must stay at
    // the address it was built at.
    ClassReceiver() : rx_(adsi_rx_init(nullptr, ADSI_STANDARD_CLASS, &ClassReceiver::put, this)) {}

    // Feeds zero-centred 8-bit-scale values as 16-bit audio, with silence around them.
    void feed(const Signal& s) {
        // 1600 extra samples give 800 zero samples before and after the signal, 0.1 s each at 8000
        // samples per second.
        std::vector<std::int16_t> audio(s.size() + 1600, 0);
        // Each value is scaled by 256, so an amplitude of 48 becomes 12288. Values of 128 or more
        // in magnitude would overflow 16 bits.
        for (std::size_t i = 0; i < s.size(); ++i)
            audio[800 + i] = static_cast<std::int16_t>(s[i] * 256);
        // The whole buffer goes in one call, so every message put receives has arrived by the time
        // feed returns.
        adsi_rx(rx_.get(), audio.data(), static_cast<int>(audio.size()));
    }

    // The messages are kept in the order spandsp completed them; a test expecting one message
    // checks the size first.
    const std::vector<std::vector<std::uint8_t>>& messages() const { return messages_; }

private:
    // Static trampoline for spandsp's C callback: it recovers the receiver from the user data and
    // copies len bytes of the message.
    static void put(void* self, const std::uint8_t* msg, int len) {
        static_cast<ClassReceiver*>(self)->messages_.emplace_back(msg, msg + len);
    }
    std::unique_ptr<adsi_rx_state_t, RxDeleter> rx_;
    std::vector<std::vector<std::uint8_t>> messages_;
};

// A field the message lacks stays an empty string, so an absent name compares equal to an empty
// expected name.
struct Fields {
    std::string dateTime, number, name;
};

// The fields of a multiple-data message as spandsp's own parser splits them.
Fields multipleDataFields(const std::vector<std::uint8_t>& msg) {
    Fields f;
    // A second receive state with no callback, used only as the context adsi_next_field needs to
    // walk a message.
    auto rx = std::unique_ptr<adsi_rx_state_t, RxDeleter>(
        adsi_rx_init(nullptr, ADSI_STANDARD_CLASS, nullptr, nullptr));
    // A position of -1 asks for the message header first; each later call is given the position
    // the previous one returned.
    int pos = -1;
    for (;;) {
        std::uint8_t type = 0;
        const std::uint8_t* body = nullptr;
        int len = 0;
        pos = adsi_next_field(rx.get(), msg.data(), static_cast<int>(msg.size()), pos, &type, &body,
                              &len);
        if (pos < 0 || len < 0)
            break; // the end of the message, or a corrupt structure
        if (body == nullptr)
            continue; // the message header
        // If a type appears twice, the later field overwrites the earlier one.
        const std::string text(body, body + len);
        if (type == kDateTimeParameter)
            f.dateTime = text;
        else if (type == kNumberParameter)
            f.number = text;
        else if (type == kNameParameter)
            f.name = text;
    }
    return f;
}

// One parameterised case: the message, the FSK settings for synthesis, and the number of mark bits
// after the message. The default is 10; one case uses 1.
struct CrossCase {
    const char* label;
    MessageFormat format;
    CallInfo call;
    FskSettings fsk;
    int trailingMarks = 10;
};

// The offset moves mark and space by the same amount, so their spacing is kept. For example,
// fsk(48, +30) raises both tones by 30 Hz at 1200 baud with no noise. Other settings keep
// FskSettings' defaults.
FskSettings fsk(double amplitude, double freqOffset = 0, double baud = 1200, double noise = 0) {
    FskSettings f;
    f.amplitude = amplitude;
    f.markHz += freqOffset;
    f.spaceHz += freqOffset;
    f.baud = baud;
    f.noiseRms = noise;
    return f;
}

class SpandspCrossCheck : public ::testing::TestWithParam<CrossCase> {};

TEST_P(SpandspCrossCheck, DecodesTheSameFields) {
    const auto& c = GetParam();
    // Only the trailing marks differ from the default layout.
    BurstLayout layout;
    layout.trailingMarkBits = c.trailingMarks;
    ClassReceiver rx;
    rx.feed(synthesizeBurst(c.format, c.call, layout, c.fsk));
    // Exactly one message must arrive; a missed burst and a duplicated one both fail here.
    ASSERT_EQ(rx.messages().size(), 1u) << "expected one message, got " << rx.messages().size();
    const auto& got = rx.messages()[0];

    auto sent = buildMessage(c.format, c.call);
    sent.pop_back(); // spandsp hands over the message without its checksum
    EXPECT_EQ(got, sent);

    if (c.format == MessageFormat::MultipleData) {
        const auto f = multipleDataFields(got);
        EXPECT_EQ(f.dateTime, c.call.dateTime);
        EXPECT_EQ(f.number, c.call.number);
        EXPECT_EQ(f.name, c.call.name);
    } else {
        // A single-data message is type, length, eight date-time characters, then the number, so
        // at least 10 bytes are needed before the slices below.
        ASSERT_GE(got.size(), 10u);
        EXPECT_EQ(got[0], kSingleDataMessage);
        EXPECT_EQ(std::string(got.begin() + 2, got.begin() + 10), c.call.dateTime);
        EXPECT_EQ(std::string(got.begin() + 10, got.end()), c.call.number);
    }
}

// Each instance is named by its case label, so a failure names the burst that broke.
INSTANTIATE_TEST_SUITE_P(
    Bursts, SpandspCrossCheck,
    ::testing::Values(
        CrossCase{"sdmf_eleven_digits",
                  MessageFormat::SingleData,
                  {"12251830", "05321234567", ""},
                  fsk(48)},
        CrossCase{
            "sdmf_seven_digits", MessageFormat::SingleData, {"07040905", "5551234", ""}, fsk(48)},
        CrossCase{"sdmf_private", MessageFormat::SingleData, {"01010000", "P", ""}, fsk(48)},
        CrossCase{"mdmf_number_and_name",
                  MessageFormat::MultipleData,
                  {"03150742", "02125550123", "AYSE YILMAZ"},
                  fsk(48)},
        CrossCase{
            "mdmf_number_only", MessageFormat::MultipleData, {"11300001", "4441122", ""}, fsk(48)},
        CrossCase{"mdmf_long_name",
                  MessageFormat::MultipleData,
                  {"02281159", "00902165551234", "NORVELLIX TEST LINE 4"},
                  fsk(48)},
        CrossCase{
            "low_level", MessageFormat::MultipleData, {"06010101", "3125550000", "LOW"}, fsk(8)},
        CrossCase{
            "high_level", MessageFormat::SingleData, {"06010101", "3125550001", ""}, fsk(120)},
        CrossCase{"frequency_up",
                  MessageFormat::MultipleData,
                  {"06010101", "3125550002", "UP"},
                  fsk(48, +30)},
        CrossCase{"frequency_down",
                  MessageFormat::SingleData,
                  {"06010101", "3125550003", ""},
                  fsk(48, -30)},
        CrossCase{"bit_rate_fast",
                  MessageFormat::MultipleData,
                  {"06010101", "3125550004", "FAST"},
                  fsk(48, 0, 1212)},
        CrossCase{"bit_rate_slow",
                  MessageFormat::SingleData,
                  {"06010101", "3125550005", ""},
                  fsk(48, 0, 1188)},
        CrossCase{"noisy",
                  MessageFormat::MultipleData,
                  {"06010101", "3125550006", "NOISE"},
                  fsk(48, 0, 1200, 6)},
        CrossCase{"one_trailing_mark",
                  MessageFormat::SingleData,
                  {"06010101", "3125550007", ""},
                  fsk(48),
                  1}),
    [](const ::testing::TestParamInfo<CrossCase>& info) { return std::string(info.param.label); });

// The sample values of one line as the host reads them from the bus: every report
// read through the platform calls, each byte descrambled for its position.
std::vector<int> readLine(platform::SimulatedBus& bus, int line, std::size_t samples) {
    // The host path is used end to end: open the interface, then issue one overlapped read per
    // 65-byte report.
    platform::SimulatedApi api(bus);
    const auto h = api.CreateFileA(bus.interfacePath(0).c_str(), platform::kGenericRead,
                                   platform::kFileShareRead | platform::kFileShareWrite, nullptr,
                                   platform::kOpenExisting, platform::kFileFlagOverlapped,
                                   platform::kNullHandle);
    // A manual-reset event, so it must be reset after each completed read.
    const auto event = api.CreateEventA(nullptr, true, true, "");
    std::vector<int> values;
    while (values.size() < samples) {
        std::uint8_t report[65] = {};
        platform::Overlapped ov;
        ov.hEvent = event;
        api.ReadFile(h, report, 65, nullptr, &ov);
        // If no report arrives within 500 ms, reading stops with fewer samples than asked for.
        if (api.WaitForSingleObject(event, 500) != platform::kWaitObject0)
            break;
        // Without the reset the next wait would return at once, whether or not the next read had
        // completed.
        api.ResetEvent(event);
        for (int g = 0; g < 16; ++g)
            values.push_back(signalpath::descramble(line, report[4 * g + line]));
    }
    api.CloseHandle(h);
    api.CloseHandle(event);
    // Trims the surplus from the last report, or pads with zeros after a timeout. For example,
    // 8000 samples are exactly 500 reports.
    values.resize(samples);
    return values;
}

// Removes the line's zero level, so the receiver gets values centred on zero.
Signal minus(const std::vector<int>& values, int zero) {
    Signal s;
    for (const int v : values)
        s.push_back(v - zero);
    return s;
}

TEST(SpandspThroughTheDevice, BurstOnALineDecodesAfterTheDescramblers) {
    // The expected fields mirror the scenario text: date=1210 and time=1234 give "12101234".
    const CallInfo call{"12101234", "05321234567", "AYSE YILMAZ"};
    Scenario scenario;
    std::string error;
    ASSERT_TRUE(parseScenario("device A\nline A 4 zero=131 noise=1\n"
                              "call 0.1 A 4 number=05321234567 name=\"AYSE YILMAZ\" date=1210 "
                              "time=1234 amplitude=40\n",
                              "through.scn", ".", scenario, error))
        << error;
    platform::SimulatedBus bus;
    installScenario(bus, scenario);
    // 8000 samples are one second of line audio; the call starts at 0.1 s.
    const auto values = readLine(bus, 4, 8000);
    ClassReceiver rx;
    rx.feed(minus(values, 131));
    ASSERT_EQ(rx.messages().size(), 1u);
    const auto f = multipleDataFields(rx.messages()[0]);
    EXPECT_EQ(f.dateTime, call.dateTime);
    EXPECT_EQ(f.number, call.number);
    EXPECT_EQ(f.name, call.name);
}

// Writes a 44-byte PCM WAV header and the samples: mono, 8000 Hz, 16000 bytes per second (8000 ×
// 2), block align 2, 16 bits. The integers are written in host byte order, and WAV is
// little-endian.
void writeWav16(const std::filesystem::path& path, const std::vector<std::int16_t>& audio) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = static_cast<std::uint32_t>(audio.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size counts everything after this field: 36 header bytes plus the data.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(audio.data()), bytes);
}

TEST(SpandspThroughTheDevice, ReplayedWavComesBackAsTheSameSamples) {
    const auto audio = testing::spandspBurst(MessageFormat::MultipleData,
                                             {"12101234", "02125550123", "MEHMET DEMIR"});
    // More than 4000 samples, so over half a second of burst.
    ASSERT_GT(audio.size(), 4000u);
    const auto dir = std::filesystem::temp_directory_path() / "standin-spandsp-replay";
    std::filesystem::create_directories(dir);
    writeWav16(dir / "burst.wav", audio);
    std::ofstream(dir / "replay.scn")
        << "device A\nline A 2 zero=128\nwav 0 A 2 file=burst.wav level=120\n";

    platform::SimulatedBus bus;
    std::string error;
    ASSERT_TRUE(installScenarioFile(bus, (dir / "replay.scn").string(), error)) << error;
    const auto values = readLine(bus, 2, audio.size());
    // The temporary directory is removed once the samples have been read.
    std::filesystem::remove_all(dir);

    // Each sample is the file's sample at the chosen level, to within the rounding
    // of an 8-bit line value.
    int worst = 0;
    for (std::size_t i = 0; i < audio.size(); ++i) {
        // The file's full scale 32768 maps to level 120 around zero 128. For example, sample 16384
        // expects 188.
        const double expected = 128 + audio[i] * 120.0 / 32768.0;
        // Half a line step allows for rounding to an integer line value; the 1e-9 absorbs
        // floating-point error at exact halves.
        ASSERT_LE(std::abs(values[i] - expected), 0.5 + 1e-9)
            << "sample " << i << ": expected " << expected << ", got " << values[i];
        // The largest distance from zero, checked below so that a silent replay cannot pass the
        // comparison.
        worst = std::max(worst, std::abs(values[i] - 128));
    }
    EXPECT_GT(worst, 10) << "the replay should carry a real signal";

    // And the quantised replay still decodes to the transmitted message.
    ClassReceiver rx;
    rx.feed(minus(values, 128));
    ASSERT_EQ(rx.messages().size(), 1u);
    const auto f = multipleDataFields(rx.messages()[0]);
    EXPECT_EQ(f.number, "02125550123");
    EXPECT_EQ(f.name, "MEHMET DEMIR");
}

} // namespace
} // namespace standin
