/*
 * Points PULSE_SERVER at a socket path where nobody listens and checks that the input reports rate
 * 0, that start() throws its own error, and that no server appears.
 */
#include "OndrixCore/Foundation/Error.h"
#include "Platform/Speech/PulseAudioInput.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace ondrix;

TEST(PulseAudioInput, HasNoInputWithoutASoundServerAndStartsNone)
{
    test::TempDir folder;
    const std::string socket = "unix:" + (folder / "no-server").string();
    test::ScopedEnv server("PULSE_SERVER", socket.c_str());
    PulseAudioInput input;
    EXPECT_EQ(input.sampleRate(), 0);
    input.installTap(4096, AudioFormat{44100, 1}, [](const AudioBuffer &) {});
    try {
        input.start();
        ADD_FAILURE() << "started without a server";
    } catch (const Error &error) {
        // rfind with position 0 matches only at the start, so this tests the prefix and leaves
        // PulseAudio's reason open.
        EXPECT_EQ(error.description().rfind("The microphone could not be opened: ", 0), 0u)
            << error.description();
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "no-server")) << "a server was started";
    input.stop();
}
