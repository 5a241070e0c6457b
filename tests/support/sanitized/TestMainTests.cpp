// The tests' main as the sanitizer build has it: the program must be built with
// AddressSanitizer, and the main must still set what the program's own main sets.

#include <cerrno>
#include <gtest/gtest.h>
#include <unistd.h>

#ifndef __SANITIZE_ADDRESS__
#error "this program checks the tests' main as the AddressSanitizer build compiles it"
#endif

TEST(SanitizedTestMain, WritingIntoAPipeWithNoReaderFailsWithEPIPE)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    errno = 0;
    EXPECT_EQ(write(ends[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(ends[1]);
}
