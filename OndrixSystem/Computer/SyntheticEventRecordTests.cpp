#include "OndrixSystem/Computer/SyntheticEventRecord.h"

#include <gtest/gtest.h>

using namespace ondrix;

TEST(SyntheticEventRecord, EachNotedEventIsClaimedOnceByKeyAndDirection)
{
    SyntheticEventRecord record([] { return 0.0; });
    record.note(53, true);
    record.note(53, false);
    EXPECT_FALSE(record.claim(36, true));
    EXPECT_TRUE(record.claim(53, true));
    EXPECT_FALSE(record.claim(53, true)); // the user's own Escape right after is not ours
    EXPECT_TRUE(record.claim(53, false));
}

TEST(SyntheticEventRecord, ForgetsNotesOlderThanTheLifetime)
{
    double now = 100;
    SyntheticEventRecord record([&now] { return now; }, 2.0);
    record.note(53, true);
    now = 101.5;
    record.note(53, true);
    now = 102.5; // the first note has expired, the second has not
    EXPECT_TRUE(record.claim(53, true));
    EXPECT_FALSE(record.claim(53, true));
}
