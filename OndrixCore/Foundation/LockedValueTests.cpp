/*
 * Two threads overwrite one LockedValue while the test's thread copies it out, and each copy must
 * equal one of the two strings written.
 */
#include "OndrixCore/Foundation/LockedValue.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace ondrix;

TEST(LockedValue, ReadersNeverSeeAHalfWrittenValue)
{
    // A string large enough that an unguarded copy would tear between two writers' values.
    const std::string first(4096, 'a');
    const std::string second(8192, 'b');
    LockedValue<std::string> box(first);
    std::vector<std::jthread> threads;
    for (int writer = 0; writer < 2; ++writer) {
        threads.emplace_back([&, writer] {
            for (int i = 0; i < 2000; ++i)
                box.set((i + writer) % 2 ? second : first);
        });
    }
    bool torn = false;
    for (int i = 0; i < 4000 && !torn; ++i) {
        const std::string seen = box.value();
        torn = seen != first && seen != second;
    }
    // Clearing the vector joins both writers, so the last read sees a settled value. Either string
    // may win, as the writers end on different ones.
    threads.clear();
    EXPECT_FALSE(torn);
    const std::string last = box.value();
    EXPECT_TRUE(last == first || last == second);
}
