// The process backend with NORVELLIX_SIMULATOR naming a scenario file: every call of
// the process reaches the scenario's simulated devices, and the reports that a late
// reader loses go to the file that NORVELLIX_SIMULATOR_LOST_REPORTS names.
#include "backend/process_api.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace backend {

using namespace platform;
namespace {

TEST(ProcessApi, ScenarioFileDecidesTheDevices) {
    const char* path = "process_api_scenario.scn";
    const char* lostLog = "process_api_lost_reports.log";
    std::ofstream(path) << "device A instance=0c0ffee0\n";
#ifdef _WIN32
    _putenv_s(kSimulatorVariable, path);
    _putenv_s(kLostReportsVariable, lostLog);
#else
    setenv(kSimulatorVariable, path, 1);
    setenv(kLostReportsVariable, lostLog, 1);
#endif
    Api& api = processApi();
    ASSERT_NE(processSimulatedBus(), nullptr);
    EXPECT_EQ(processSimulatedBus()->interfacePath(0),
              interfacePathFor(0x04D8, 0xC5A7, "0c0ffee0"));

    const Handle h =
        api.CreateFileA(processSimulatedBus()->interfacePath(0).c_str(), 0,
                        kFileShareRead | kFileShareWrite, nullptr, kOpenExisting, 0, kNullHandle);
    HidAttributes attributes;
    attributes.Size = kHidAttributesSize;
    EXPECT_TRUE(api.HidD_GetAttributes(h, &attributes));
    EXPECT_EQ(attributes.ProductID, 0xC5A7);
    EXPECT_TRUE(api.CloseHandle(h));
    EXPECT_TRUE(processSimulatedBus()->audit().clean());

    // A reader 100 ms late: the ring keeps 32 of the 50 reports, the first 18 are lost.
    const Handle reader =
        api.CreateFileA(processSimulatedBus()->interfacePath(0).c_str(), kGenericRead,
                        kFileShareRead | kFileShareWrite, nullptr, kOpenExisting, 0, kNullHandle);
    std::uint8_t report[65];
    Dword n = 0;
    EXPECT_TRUE(api.ReadFile(reader, report, sizeof report, &n, nullptr));
    processSimulatedBus()->advance(std::chrono::milliseconds(100));
    EXPECT_TRUE(api.ReadFile(reader, report, sizeof report, &n, nullptr));
    EXPECT_TRUE(api.CloseHandle(reader));
    std::ifstream log(lostLog);
    std::string word;
    long long device = -1, from = -1, to = -1, first = -1, last = -1;
    int lines = 0;
    while (log >> word >> device >> from >> to) { // a line a run, as the reports go
        EXPECT_EQ(word, "lost");
        EXPECT_EQ(device, 0);
        first = lines++ == 0 ? from : first;
        last = to;
    }
    EXPECT_GT(lines, 0);
    EXPECT_EQ(last - first, 17 * 2000) << "18 reports, from " << first << " to " << last << " us";
}

} // namespace
} // namespace backend
