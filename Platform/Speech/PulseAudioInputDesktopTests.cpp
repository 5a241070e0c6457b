// The microphone on the private sound server of scripts/with-desktop --pulse: what is played to
// its null sink comes back through the sink's monitor, the default source.
#include "OndrixCore/Foundation/Channel.h"
#include "Platform/Speech/PulseAudioInput.h"
#include "tests/support/Programs.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

using namespace ondrix;

namespace {

// pactl prints one line per stream recording from the server, so the number of newlines is the
// number of open recordings and an empty string means none.
std::string sourceOutputs()
{
    return test::runProgram({"pactl", "list", "short", "source-outputs"}).output;
}

// The largest absolute sample of the first channel, 0 when it holds no samples; the buffer must
// have a channel.
float peak(const AudioBuffer &buffer)
{
    float loudest = 0;
    for (float sample : buffer.channels.front())
        loudest = std::max(loudest, std::abs(sample));
    return loudest;
}

} // namespace

TEST(PulseAudioInputDesktop, RecordsWhatIsPlayedInBlocksAndLetsGoWhenStopped)
{
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run under scripts/with-desktop --pulse";
    test::TempDir folder;
    const std::string tone = (folder / "tone.wav").string();
    ASSERT_EQ(test::runProgram({"sox", "-n", "-r", "44100", "-c", "2", tone, "synth", "3", "sine",
                                "440", "vol", "0.5"})
                  .status,
              0);

    PulseAudioInput input;
    ASSERT_EQ(input.sampleRate(), 44100);
    Channel<AudioBuffer> blocks;
    const auto testThread = std::this_thread::get_id();
    // A plain bool is enough: the capture thread writes it, and the test reads it only after
    // stop() has joined that thread.
    bool onCaptureThread = true;
    input.installTap(4096, AudioFormat{44100, 1},
                     [&, sender = blocks.sender()](const AudioBuffer &b) {
                         if (std::this_thread::get_id() == testThread)
                             onCaptureThread = false;
                         sender.push(b);
                     });
    // Returns once the stream is open, so the listing below can already count it.
    input.start();
    const std::string listening = sourceOutputs();
    EXPECT_EQ(std::count(listening.begin(), listening.end(), '\n'), 1) << listening;

    test::BackgroundProgram player({"paplay", tone});
    ASSERT_TRUE(player.started());
    bool heard = false;
    // About 9 seconds of sound at most; the tone plays for 3.
    for (int i = 0; i < 100 && !heard; ++i) {
        const std::optional<AudioBuffer> block = blocks.next();
        ASSERT_TRUE(block);
        ASSERT_EQ(block->format, (AudioFormat{44100, 1}));
        ASSERT_EQ(block->channels.size(), 1u);
        ASSERT_EQ(block->frameLength(), 4096u);
        // Half the tone's amplitude of 0.5: silent blocks recorded before playback stay below it,
        // while the tone passes even if somewhat quieter.
        heard = peak(*block) > 0.25f;
    }
    EXPECT_TRUE(heard) << "the played tone never reached the tap";

    input.removeTap();
    input.stop();
    EXPECT_TRUE(onCaptureThread);
    // No retry is needed, as stop() waits for the server's answer to the disconnect.
    EXPECT_EQ(sourceOutputs(), "");
}
