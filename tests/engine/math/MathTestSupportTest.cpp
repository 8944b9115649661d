#include "support/MathTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

// The time limit that the hull tests rely on: a walk that never ends stops
// the test binary with a failure, one that ends leaves its results behind.
TEST(FinishesWithinTest, EndlessWorkEndsTheBinaryWithAFailure) {
    // A fresh process: the watchdog's thread is not copied into a forked one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(TestSupport::finishesWithin(100ms,
                                            [] {
                                                volatile bool forever = true;
                                                while (forever) {
                                                }
                                            }),
                ::testing::ExitedWithCode(1),
                "FinishesWithinTest.EndlessWorkEndsTheBinaryWithAFailure: the work did not end within 100 ms");
}

TEST(FinishesWithinTest, WorkThatEndsKeepsItsResults) {
    int result = 0;
    EXPECT_TRUE(TestSupport::finishesWithin(5s, [&result] { result = 42; }));
    EXPECT_EQ(result, 42);
    // A later, slower piece of work gets its own limit.
    EXPECT_TRUE(TestSupport::finishesWithin(5s, [] { std::this_thread::sleep_for(200ms); }));
}
