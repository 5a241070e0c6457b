/*
 * Checks how bytes become lines and how lines travel between threads. A LineSplitter turns
 * appended bytes into a LineBatch; a LineSender pushes batches into a LineChannel, whose next()
 * hands them out line by line. The splitter tests feed one body in many different pieces and
 * compare the lines. The channel tests cover order, the producer's error, holding the producer
 * back at the byte bound, and a stop that arrives while it is held.
 */
#include "OndrixCore/Foundation/LineChannel.h"

#include <gtest/gtest.h>
#include <latch>
#include <thread>

using namespace ondrix;

namespace {

const std::string R = "\xEF\xBF\xBD"; // U+FFFD

// The lines a body gives when its bytes arrive in `pieces`, with the complete lines handed
// over after each piece (a batch per read) and the rest at the end of the body.
std::vector<std::string> linesOf(const std::vector<std::string> &pieces)
{
    LineSplitter splitter;
    LineBatch batch;
    std::vector<std::string> lines;
    // Reads the batch from index 0 on each call, so take() and finish() must replace what the
    // batch held before; otherwise earlier lines would be collected twice.
    const auto collect = [&] {
        for (size_t i = 0; i < batch.size(); ++i)
            lines.emplace_back(batch[i]);
    };
    for (const std::string &piece : pieces) {
        splitter.append(piece);
        splitter.take(batch);
        collect();
    }
    // Gives the text after the last newline, such as "c" in "a\nc", which take() cannot hand over
    // because more of that line could still arrive.
    splitter.finish(batch);
    collect();
    return lines;
}

} // namespace

TEST(LineSplitter, GivesTheSameLinesWhereverTheReadsSplitTheBody)
{
    struct Case
    {
        const char *name;
        std::string body;
        std::vector<std::string> lines;
    };
    // One invalid byte becomes one U+FFFD, and the two bytes of a truncated character become a
    // single one as well, not one per byte.
    const Case cases[] = {
        {"CR LF and LF", "a\r\nb\n\nc", {"a", "b", "", "c"}},
        {"lone CR stays", "a\rb\nlast\r", {"a\rb", "last\r"}},
        {"two-byte and four-byte characters",
         "caf\xC3\xA9\n\xF0\x9F\x98\x80!\n",
         {"caf\xC3\xA9", "\xF0\x9F\x98\x80!"}},
        {"a bad byte spoils only its own line",
         "ok\nb\xFFx\r\nfine\n",
         {"ok", "b" + R + "x", "fine"}},
        {"a truncated character before CR LF", "\xE2\x82\r\nz\n", {R, "z"}},
        {"a truncated character at the end of the body", "a\n\xE2\x82", {"a", R}},
        {"empty body", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(linesOf({c.body}), c.lines);
        // Every split into two reads, and into three reads one byte apart.
        for (size_t cut = 0; cut <= c.body.size(); ++cut) {
            // The cuts at 0 and at the full length give an empty piece, so an empty read is
            // covered too. Cutting the first body at 2 gives "a\r" and "\nb\n\nc": the CR may only
            // be dropped once the next read shows an LF.
            EXPECT_EQ(linesOf({c.body.substr(0, cut), c.body.substr(cut)}), c.lines)
                << "cut at " << cut;
            // Keeps the third piece's start within the body, since substr() throws past the end;
            // the empty body therefore skips this split.
            if (cut + 1 <= c.body.size()) {
                EXPECT_EQ(
                    linesOf({c.body.substr(0, cut), c.body.substr(cut, 1), c.body.substr(cut + 1)}),
                    c.lines)
                    << "cuts at " << cut << " and " << cut + 1;
            }
        }
    }
}

TEST(LineSplitter, KeepsALineLongerThanManyReadsWhole)
{
    const std::string longLine(200'000, 'x');
    std::vector<std::string> pieces;
    const std::string body = "first\n" + longLine + "\nlast\n";
    // The body is 200,012 bytes, so it arrives in 49 pieces. The 47 pieces after the first hold no
    // newline, and their bytes must be kept until the 49th ends the long line.
    for (size_t at = 0; at < body.size(); at += 4096)
        pieces.push_back(body.substr(at, 4096));
    EXPECT_EQ(linesOf(pieces), (std::vector<std::string>{"first", longLine, "last"}));
}

TEST(LineChannel, ReadsBatchesInOrderAndEndsWithTheProducersError)
{
    LineChannel channel;
    const LineSender sender = channel.sender();
    // finish() also hands over the unfinished "f", so the three batches hold two, one and three
    // lines, and next() has to cross batch borders without showing them.
    for (const char *text : {"a\nb\n", "c\n", "d\ne\nf"}) {
        LineSplitter splitter;
        LineBatch batch = sender.spareBatch();
        splitter.append(text);
        splitter.finish(batch);
        EXPECT_TRUE(sender.push(std::move(batch)));
    }
    // The error is set while all six lines are still unread; they must come out before it is
    // thrown.
    sender.finish(std::make_exception_ptr(std::runtime_error("broken")));
    std::vector<std::string> lines;
    EXPECT_THROW(
        {
            while (std::optional<std::string> line = channel.next())
                lines.push_back(*line);
        },
        std::runtime_error);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(channel.next(), std::nullopt); // the error is thrown once
}

TEST(LineChannel, HoldsTheProducerBackUntilTheReaderHasTakenHalfTheBound)
{
    LineChannel channel;
    const LineSender sender = channel.sender();
    std::atomic<int> resumes{0};
    sender.onResume([&] { ++resumes; });
    // Batches of a quarter of the bound each.
    const std::string line(LineChannel::kBufferedBytesLimit / 4 - 1, 'x');
    const auto batchOfOneLine = [&] {
        LineSplitter splitter;
        LineBatch batch = sender.spareBatch();
        splitter.append(line + "\n");
        splitter.take(batch);
        return batch;
    };
    int pushed = 0;
    // Four quarters reach the bound, so holdBack() turns true after the fourth push and the loop
    // ends there.
    while (!sender.holdBack()) {
        ASSERT_TRUE(sender.push(batchOfOneLine()));
        ++pushed;
    }
    EXPECT_EQ(pushed, 4);
    EXPECT_TRUE(channel.waitUntilHeld());
    EXPECT_EQ(channel.next(), line); // three quarters still buffered: held on
    // Checked directly after next() returns, so the resume callback must have run, or not, by the
    // time the reader has its line.
    EXPECT_EQ(resumes, 0);
    EXPECT_EQ(channel.next(), line); // half: go on
    EXPECT_EQ(resumes, 1);
    EXPECT_FALSE(sender.holdBack());
}

TEST(LineChannel, StoppingTheReaderWhileTheProducerIsHeldEndsTheChannelAtOnce)
{
    LineChannel channel;
    const LineSender sender = channel.sender();
    // The latch counts down from one, so the termination callback may run only once.
    std::latch ended(1);
    sender.onTermination([&](ChannelTermination why) {
        EXPECT_EQ(why, ChannelTermination::cancelled);
        ended.count_down();
    });
    const auto batchOf = [&](const std::string &line) {
        LineSplitter splitter;
        LineBatch batch;
        splitter.append(line + "\n");
        splitter.take(batch);
        return batch;
    };
    // With its newline, one such batch already exceeds the bound. After the reader takes the
    // first, the second still leaves more than half buffered, so the producer stays held when the
    // stop comes.
    const std::string line(LineChannel::kBufferedBytesLimit, 'x');
    ASSERT_TRUE(sender.push(batchOf(line)));
    ASSERT_TRUE(sender.push(batchOf(line)));
    ASSERT_TRUE(sender.holdBack());
    std::stop_source stop;
    std::latch firstRead(1);
    std::jthread reader([&] {
        EXPECT_EQ(channel.next(stop.get_token()), line);
        firstRead.count_down();
        EXPECT_THROW(
            {
                // Whether the stop comes before or while it waits, the read ends cancelled.
                while (channel.next(stop.get_token())) {
                }
            },
            Cancelled);
    });
    // Without this wait the stop could cancel the reader's first next(), and the exception would
    // leave the thread function and end the process.
    firstRead.wait();
    stop.request_stop();
    ended.wait();
    // Once cancelled, the channel refuses new batches and no longer asks the producer to wait, as
    // no reader would ever release it.
    EXPECT_FALSE(sender.push(batchOf("late")));
    EXPECT_FALSE(sender.holdBack());
}
