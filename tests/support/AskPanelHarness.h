#pragma once
// Test-only: the application model of AppModelHarness with the ask panel's view it hosts, a
// screen capture that returns a small picture, and what the panel's tests do to it: show the
// panel, hold a short conversation or one with every kind of row, find its regions and example
// requests, and leave a picture of the panel in the test output folder. Header-only; the test
// executable must link ondrix_app. GUI thread (the test's) only.

#include "OndrixApp/Models/Chat/ChatModel.h"
#include "OndrixApp/Views/Chat/AskPanel.h"
#include "OndrixApp/Views/Chat/AskView.h"
#include "OndrixCore/Agent/ToolRegistry.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/ChatHarness.h"
#include "tests/support/FakeTools.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ReplyStream.h"

#include <QAbstractButton>
#include <QTest>
#include <memory>
#include <vector>

namespace ondrix::test {

class AskPanelHarness final : public AppModelHarness
{
public:
    explicit AskPanelHarness(Options options = Options()) : AppModelHarness(std::move(options))
    {
        model->chat().setScreenCapture(
            []() -> QCoro::Task<ScreenSnapshot> { co_return ChatHarness::snapshot(); });
        view = qobject_cast<AskView *>(views->askPanel().contentView());
    }

    // Shows the panel at the ask panel's width, in front.
    void show(int height = 560)
    {
        AskPanel &panel = views->askPanel();
        panel.resize(460, height);
        panel.show();
        panel.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&panel));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }

    bool waitUntilIdle() const
    {
        return waitFor([this] { return !model->chat().isRunning(); });
    }

    // Sends `text` and waits for the answer the model server was given.
    bool converse(const QString &text, const std::string &answer)
    {
        modelServer.enqueueStream(ReplyStream().text(answer).sse());
        model->chat().send(text);
        return waitUntilIdle();
    }

    // Holds a conversation with every kind of row: the question with its screenshot, thinking,
    // text, a tool that failed (open_url), a memory (remember), an answer in Markdown, an error
    // with its fix-it and a background hand-off's notice. False when a step did not finish.
    bool holdConversationWithEveryKindOfRow()
    {
        engine->registry()->registerTool(std::make_shared<FakeTool>(
            "open_url", ToolRisk::readOnly, [](const JSONValue &, const ToolContext &) {
                return ToolOutput::text("The page did not load.", true);
            }));
        engine->registry()->registerTool(
            std::make_shared<FakeTool>("remember", ToolRisk::readOnly));
        modelServer.enqueueStream(
            ReplyStream()
                .thinking("The user wants the page and a note of it.")
                .text("Let me open it.")
                .toolUse("t1", "open_url",
                         R"({"url":"https://example.org/a/rather/long/path/to/a/page"})")
                .toolUse("t2", "remember", R"({"fact":"Likes example.org"})")
                .stop("tool_use")
                .sse());
        modelServer.enqueueStream(
            ReplyStream()
                .text("The page **did not load**, but I noted it:\n\n- example.org")
                .sse());
        model->chat().send(QStringLiteral("Open example.org and remember it"), true);
        if (!waitUntilIdle())
            return false;
        modelServer.enqueueError(401, "authentication_error", "invalid x-api-key");
        model->chat().send(QStringLiteral("Again"));
        if (!waitUntilIdle())
            return false;
        // A background hand-off leaves a notice.
        modelServer.enqueueStream(ReplyStream().text("Background done.").sse());
        model->chat().setInput(QStringLiteral("Plan a trip"));
        model->chat().sendToBackground();
        return waitFor(
            [this] { return model->chat().items().back().kind == ChatItem::Kind::notice; });
    }

    QWidget *region(const char *name) const
    {
        return view->findChild<QWidget *>(QString::fromLatin1(name));
    }

    bool shows(const char *name) const
    {
        QWidget *widget = region(name);
        return widget && widget->isVisible();
    }

    std::vector<QAbstractButton *> suggestions() const
    {
        auto found = view->findChildren<QAbstractButton *>(QStringLiteral("suggestion"));
        return {found.begin(), found.end()};
    }

    QAbstractButton *suggestion(const QString &text) const
    {
        for (QAbstractButton *button : suggestions()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }

    void save(const QString &name) const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        views->askPanel().grab().save(
            qttest::outputPath(QStringLiteral("ask-panel-%1.png").arg(name)));
    }

    AskView *view = nullptr;
};

} // namespace ondrix::test
