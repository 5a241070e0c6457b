// The visible transcript: which window is read, how recognised lines become the conversation's
// text, and the whole way through real text recognition on a drawn window.

#include "OndrixSystem/Discord/DiscordConversationController.h"
#include "OndrixSystem/Discord/DiscordTranscript.h"
#include "Platform/TesseractTextRecognizer.h"
#include "tests/support/FakeAccessibility.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace ondrix {
namespace {

using Observation = DiscordTranscript::Observation;

std::unique_ptr<DiscordConversationController>
controllerOver(std::shared_ptr<test::FakeWindows> windows,
               std::shared_ptr<TextRecognizer> recognizer)
{
    DiscordConversationController::Dependencies dependencies;
    // Untrusted: reading the window must not need the accessibility tree.
    auto accessibility = std::make_shared<test::FakeAccessibility>();
    accessibility->trusted = false;
    dependencies.accessibility = accessibility;
    dependencies.windows = std::move(windows);
    dependencies.recognizer = std::move(recognizer);
    dependencies.input = std::make_shared<test::FakeInput>();
    dependencies.ownEvents = std::make_shared<SyntheticEventRecord>();
    dependencies.clipboard = std::make_shared<test::FakeClipboard>();
    return std::make_unique<DiscordConversationController>(std::move(dependencies));
}

RGBImage blank(int width, int height)
{
    RGBImage picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(static_cast<size_t>(width) * height * 3, 255);
    return picture;
}

TEST(DiscordTranscript, PixelBoxesBecomeFractionsFromTheBottomLeft)
{
    const std::vector<RecognizedLine> lines = {{"top left", Rect(0, 0, 250, 50)},
                                               {"lower", Rect(100, 400, 500, 100)}};
    EXPECT_EQ(DiscordTranscript::normalized(lines, 1000, 500),
              (std::vector<Observation>{{"top left", Rect(0, 0.9, 0.25, 0.1)},
                                        {"lower", Rect(0.1, 0, 0.5, 0.2)}}));
    EXPECT_TRUE(DiscordTranscript::normalized(lines, 0, 500).empty());
}

TEST(DiscordTranscript, OnlyTheConversationColumnInReadableSizesIsKept)
{
    // Each box is centred on `centre` horizontally.
    struct Case
    {
        double centre;
        double height;
        bool kept;
    };
    const Case cases[] = {
        {0.22, 0.02, false}, {0.2201, 0.02, true}, {0.5, 0.02, true},    {0.8399, 0.02, true},
        {0.84, 0.02, false}, {0.5, 0.012, true},   {0.5, 0.0119, false},
    };
    for (const Case &c : cases) {
        const Observation observation{"x", Rect(c.centre - 0.05, 0.5, 0.1, c.height)};
        EXPECT_EQ(DiscordTranscript::conversationColumn({observation}).size(), c.kept ? 1u : 0u)
            << c.centre << " " << c.height;
    }
}

TEST(DiscordTranscript, LinesAreGroupedByTheirTopmostPieceAndReadLeftToRight)
{
    // Vertical centres 0.500, 0.494 and 0.488 form a chain of close pairs whose ends are not
    // close: a comparison by closeness would make "c" equal to "b" but not to "a". Grouped from
    // the top, "a" and "b" share a line and "c" starts the next one, however the pieces came in.
    const auto at = [](const char *text, double left, double centre) {
        return Observation{text, Rect(left, centre - 0.01, 0.1, 0.02)};
    };
    const std::vector<Observation> expected = {at("b", 0.30, 0.494), at("a", 0.50, 0.500),
                                               at("c", 0.25, 0.488), at("d", 0.40, 0.300)};
    const std::vector<std::vector<int>> arrivals = {
        {0, 1, 2, 3}, {3, 2, 1, 0}, {2, 0, 3, 1}, {1, 3, 0, 2}};
    for (const auto &arrival : arrivals) {
        std::vector<Observation> pieces;
        for (const int index : arrival)
            pieces.push_back(expected[static_cast<size_t>(index)]);
        EXPECT_EQ(DiscordTranscript::readingOrder(pieces), expected);
    }
}

TEST(DiscordTranscript, TheFirstDiscordWindowShowingTheConversationIsReadAtTwiceItsSize)
{
    auto windows = std::make_shared<test::FakeWindows>();
    windows->windows = {
        {1, "Navigator", std::string("Chat — @Zed"), 5},
        {2, "discord", std::string("Friends — @Ann"), 9},
        {3, "discord", std::nullopt, 9},
        {4, "discord", std::string("Zed — @zed"), 9},
        {5, "discord", std::string("Other — @Zed"), 9},
    };
    windows->picture = blank(301, 150);
    auto recognizer = std::make_shared<test::FakeRecognizer>();
    // In the doubled picture (602 x 300): a side bar, two pieces of one line, a line above them.
    recognizer->lines = {{"Friends", Rect(10, 20, 100, 20)},
                         {"right", Rect(350, 150, 80, 20)},
                         {"left", Rect(200, 152, 80, 20)},
                         {"above", Rect(250, 100, 80, 20)}};
    const auto controller = controllerOver(windows, recognizer);

    EXPECT_EQ(controller->visibleTranscript("Zed"), "above\nleft\nright");
    EXPECT_EQ(windows->captured, std::vector<uint64_t>{4});
    EXPECT_EQ(recognizer->sizes, (std::vector<std::pair<int, int>>{{602, 300}}));

    try {
        controller->visibleTranscript("Ann Lee");
        FAIL() << "no error";
    } catch (const DiscordConversationError &error) {
        EXPECT_EQ(error.description(), "Discord did not open the direct message with Ann Lee.");
    }
}

// Passes recognition on and keeps what it found.
class RecordingRecognizer final : public TextRecognizer
{
public:
    std::vector<RecognizedLine> recognizeLines(const RGBImage &picture) override
    {
        lines = TextRecognizer::english()->recognizeLines(picture);
        return lines;
    }

    std::vector<RecognizedLine> lines;
};

// Draws a window's worth of text with Qt (no display needed) and reads it back with tesseract.
TEST(DiscordTranscript, RecognisesTheConversationColumnOfADrawnWindow)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "ondrix-tests";
    static char *argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);

    QImage image(1200, 800, QImage::Format_RGB888);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setPen(Qt::black);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(28);
        painter.setFont(font);
        painter.drawText(20, 120, QStringLiteral("Direct Messages"));
        painter.drawText(380, 200, QStringLiteral("Zed: are we still on for lunch"));
        painter.drawText(380, 260, QStringLiteral("Me: yes, at noon by the river"));
        painter.drawText(380, 320, QStringLiteral("Zed: great, see you there"));
        painter.drawText(270, 440, QStringLiteral("left piece"));
        painter.drawText(870, 440, QStringLiteral("right piece"));
        font.setPixelSize(6);
        painter.setFont(font);
        painter.drawText(500, 560, QStringLiteral("tiny words in small print"));
    }

    RGBImage picture = blank(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(picture.pixel(0, y), image.constScanLine(y), size_t(image.width()) * 3);

    auto windows = std::make_shared<test::FakeWindows>();
    windows->windows = {{9, "discord", std::string("Zed — @Zed"), 1}};
    windows->picture = picture;
    auto recognizer = std::make_shared<RecordingRecognizer>();
    const std::string transcript = controllerOver(windows, recognizer)->visibleTranscript("Zed");

    const std::filesystem::path output = ONDRIX_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(output);
    image.save(QString::fromStdString((output / "discord-transcript.png").string()));
    std::ofstream(output / "discord-transcript.txt") << transcript << "\n";

    // The side bar's text was recognised and left out for where it is.
    EXPECT_TRUE(
        std::any_of(recognizer->lines.begin(), recognizer->lines.end(),
                    [](const RecognizedLine &line) { return line.text == "Direct Messages"; }));
    // The recogniser reads the two pieces of the last line as one line with a gap.
    EXPECT_EQ(transcript, "Zed: are we still on for lunch\n"
                          "Me: yes, at noon by the river\n"
                          "Zed: great, see you there\n"
                          "left piece right piece");
}

} // namespace
} // namespace ondrix
