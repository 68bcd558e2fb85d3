// The loop of a host without a window system: a reader that streams (its next call
// handed over the moment the last one has run, as a reader that has fallen behind the
// device does) is served at once, call after call, never left waiting for the loop's
// slice. With the slice made longer than the test, a hand-over the loop missed shows
// as a loop that never comes back.
#include "hidcontroller/message_pump.h"
#include "hidcontroller/tests/watchdog.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace hidcontroller::testing {
namespace {

using namespace std::chrono_literals;

TEST(MessagePump, AReaderThatStreamsIsServedCallAfterCall) {
    constexpr int kCalls = 3000;
    Watchdog watchdog{60s};
    MessagePump pump{nullptr, std::chrono::duration_cast<std::chrono::milliseconds>(1h)};
    int served = 0; // user-interface thread only
    std::atomic<bool> stop = false;
    std::thread reader([&] {
        for (int i = 0; i < kCalls && !stop; ++i)
            if (!pump.calls().runAndWait([&] { ++served; }))
                return;
    });
    const bool done = pump.runUntil([&] { return served == kCalls; }, 20s);
    stop = true;
    pump.calls().close();
    reader.join();
    EXPECT_TRUE(done) << "the loop missed a hand-over after " << served << " calls";
}

} // namespace
} // namespace hidcontroller::testing
