#include "OndrixApp/Services/TextInserter.h"
#include "tests/support/QtTestEnvironment.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <chrono>
#include <gtest/gtest.h>

using namespace ondrix;

namespace {

// Records what would have been typed.
class RecordingInput final : public InputSynthesizer
{
public:
    explicit RecordingInput(bool trusted) : m_trusted(trusted) {}
    bool canControl() override { return m_trusted; }
    std::optional<Point> pointerLocation() override { return Point{}; }
    void post(const InputEvent &event) override { posted.push_back(event); }

    std::vector<InputEvent> posted;

private:
    bool m_trusted;
};

void putOnClipboard(const QString &text, const QByteArray &image)
{
    auto *data = new QMimeData;
    data->setText(text);
    data->setData(QStringLiteral("image/png"), image);
    QGuiApplication::clipboard()->setMimeData(data);
}

// Runs the event loop until a restore due kRestoreDelayMilliseconds after the insert has run.
void waitPastTheRestore()
{
    qttest::processEventsFor(std::chrono::milliseconds(TextInserter::kRestoreDelayMilliseconds));
}

} // namespace

TEST(TextInserter, PastesWithCommandVAndPutsEveryFormatBack)
{
    putOnClipboard(QStringLiteral("before"), QByteArray("\x89PNG fake", 9));
    RecordingInput input(true);
    EXPECT_TRUE(TextInserter::insert(QStringLiteral("héllo wörld"), true, input));
    EXPECT_EQ(input.posted,
              (std::vector<InputEvent>{InputEvent::key(true, 9, EventFlags::command),
                                       InputEvent::key(false, 9, EventFlags::command)}));
    const QMimeData *pasted = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(pasted->text(), "héllo wörld");
    EXPECT_FALSE(pasted->hasFormat(QStringLiteral("image/png")));

    waitPastTheRestore();
    const QMimeData *restored = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(restored->text(), "before");
    EXPECT_EQ(restored->data(QStringLiteral("image/png")), QByteArray("\x89PNG fake", 9));
}

TEST(TextInserter, LeavesTheTextOnTheClipboardWhenThereIsNothingToPutBack)
{
    const struct
    {
        const char *name;
        bool emptyBefore;
        bool restore;
        bool trusted;
        bool sent;
    } cases[] = {
        {"an empty clipboard before", true, true, true, true},
        {"no restore asked", false, false, true, true},
        {"no way to send the keystroke", false, true, false, false},
    };
    for (const auto &c : cases) {
        if (c.emptyBefore)
            QGuiApplication::clipboard()->clear();
        else
            putOnClipboard(QStringLiteral("before"), QByteArray("png", 3));
        RecordingInput input(c.trusted);
        EXPECT_EQ(TextInserter::insert(QStringLiteral("inserted"), c.restore, input), c.sent)
            << c.name;
        EXPECT_EQ(input.posted.size(), c.sent ? 2u : 0u) << c.name;
        waitPastTheRestore();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "inserted") << c.name;
    }
}
