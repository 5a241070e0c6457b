// The main of every test executable: GoogleTest's, but first the signal disposition that the
// program's own main sets. The libraries never change dispositions themselves.

#include <csignal>
#include <gmock/gmock.h>

int main(int argc, char **argv)
{
    // Writing into the pipe of a child that has gone must fail with EPIPE, as it does in the
    // program, instead of ending the whole test executable.
    std::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
