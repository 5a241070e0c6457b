// The ask panel's view as the application model hosts it, offscreen on the real road: a real
// engine over a temporary data folder, the model service a loopback fake, the application
// model with its chat, panel and commands, an approvals centre of the test's own. Pictures of the
// panel (set-up prompt, examples, every kind of row with an approval card) land in the test output
// folder.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/Chat/ChatModel.h"
#include "OndrixApp/Services/AppEvents.h"
#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixApp/Views/Cards/ApprovalCard.h"
#include "OndrixApp/Views/Chat/AskHeader.h"
#include "OndrixApp/Views/Chat/AskInputArea.h"
#include "OndrixApp/Views/Chat/AskPanel.h"
#include "OndrixApp/Views/Chat/AskView.h"
#include "OndrixApp/Views/Chat/ChatItemView.h"
#include "OndrixApp/Views/Chat/MarkdownView.h"
#include "OndrixApp/Views/Chat/MessageBox.h"
#include "OndrixApp/Views/Chat/MessageList.h"
#include "OndrixApp/Views/Chat/VisualEffectBackground.h"
#include "OndrixApp/Views/FrameTimer.h"
#include "OndrixCore/Storage/AppPaths.h"
#include "OndrixCore/Storage/SettingsStore.h"
#include "tests/support/AskPanelHarness.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ReplyStream.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPaintEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>

using namespace ondrix;

namespace {

using test::ReplyStream;

// One waiting tool call of `taskID`'s conversation (none: the companion's); the decision once
// it is made.
std::shared_ptr<std::optional<bool>> ask(ApprovalCenter &center, std::optional<UUID> taskID)
{
    auto decision = std::make_shared<std::optional<bool>>();
    [](QCoro::Task<bool> asked, std::shared_ptr<std::optional<bool>> out)
        -> QCoro::Task<> {
        *out = co_await std::move(asked);
    }(center.request("bash", JSONValue::object({{"command", "ls -la ~/Projects"}}),
                     ToolRisk::sideEffect,
                     ToolContext{.taskID = taskID, .isBackground = taskID.has_value(), .stop = {}}),
        decision);
    return decision;
}

using Harness = test::AskPanelHarness;

// The controls a person sees in the panel (buttons, labels, the message box), each with the
// part of its frame in sight, in the panel; what lies inside the transcript scrolls with it and
// is left out.
std::vector<std::pair<QString, QRect>> shownControls(const AskPanel &panel)
{
    std::vector<std::pair<QString, QRect>> controls;
    for (QWidget *widget : panel.findChildren<QWidget *>()) {
        const bool control = qobject_cast<QAbstractButton *>(widget) ||
                             qobject_cast<QLabel *>(widget) || qobject_cast<MessageBox *>(widget);
        if (!control || !widget->isVisibleTo(&panel))
            continue;
        bool inner = false;
        for (QWidget *above = widget->parentWidget(); above && above != &panel;
             above = above->parentWidget()) {
            inner = inner || qobject_cast<MessageList *>(above) ||
                    qobject_cast<QAbstractButton *>(above) || qobject_cast<MessageBox *>(above);
        }
        if (inner)
            continue;
        const QString name = widget->objectName().isEmpty()
                                 ? QString::fromLatin1(widget->metaObject()->className())
                                 : widget->objectName();
        // Only what is in sight: a region that gives way cuts what it holds.
        const QRect seen = widget->visibleRegion().boundingRect();
        if (seen.isEmpty())
            continue;
        controls.emplace_back(name, QRect(widget->mapTo(&panel, seen.topLeft()), seen.size()));
    }
    return controls;
}

// What is wrong with the controls of `panel`: each outside it, each pair that overlaps, each
// control lower than it needs.
QStringList misplacedControls(const AskPanel &panel)
{
    QStringList wrong;
    const std::vector<std::pair<QString, QRect>> controls = shownControls(panel);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const auto &[name, frame] = controls[i];
        if (!panel.rect().contains(frame))
            wrong << name + QStringLiteral(" outside the panel");
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            if (frame.intersects(controls[j].second))
                wrong << name + QStringLiteral(" overlaps ") + controls[j].first;
        }
    }
    for (QWidget *widget : panel.findChildren<QWidget *>()) {
        if (widget->isVisibleTo(&panel) && !qobject_cast<MessageList *>(widget) &&
            widget->height() < widget->minimumSizeHint().height() &&
            !widget->parentWidget()->inherits("QAbstractScrollArea") &&
            (qobject_cast<QAbstractButton *>(widget) || qobject_cast<MessageBox *>(widget)))
            wrong << widget->objectName() + QStringLiteral(" flattened to ") +
                         QString::number(widget->height());
    }
    return wrong;
}

// Counts the paint events each widget of one window gets, and where the panel's backdrop was
// painted (in the window's coordinates), from its making to its end.
class PaintCounter final : public QObject
{
public:
    explicit PaintCounter(const QWidget &window) : m_window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~PaintCounter() override { QCoreApplication::instance()->removeEventFilter(this); }

    std::map<const QWidget *, int> paints;
    QRegion backdropPainted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        const auto *widget = static_cast<const QWidget *>(watched);
        if (widget->window() != &m_window)
            return false;
        ++paints[widget];
        if (qobject_cast<const VisualEffectBackground *>(widget))
            backdropPainted += static_cast<QPaintEvent *>(event)->region().translated(
                widget->mapTo(&m_window, QPoint()));
        return false;
    }

private:
    const QWidget &m_window;
};

// A streamed text reply whose pieces after the first each wait for the test.
struct HeldPieces
{
    test::ScriptedReply reply;
    std::vector<std::shared_ptr<test::Pause>> pauses; // before pieces 2, 3, ...
};

HeldPieces heldPieces(const std::vector<std::string> &pieces)
{
    HeldPieces held{test::ScriptedReply::streamed().header("content-type", "text/event-stream"),
                    {}};
    const std::vector<std::string> events = ReplyStream().text(pieces).events();
    // message_start, content_block_start, then one delta per piece.
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i >= 3 && i < 2 + pieces.size()) {
            held.pauses.push_back(std::make_shared<test::Pause>());
            held.reply.pause(held.pauses.back());
        }
        held.reply.write(events[i]);
    }
    return held;
}

} // namespace

TEST(AskView, TheApplicationModelHostsItInThePanelAndItsCloseHidesThePanel)
{
    Harness h;
    ASSERT_NE(h.view, nullptr);
    h.show();
    QTest::mouseClick(h.view->header()->findChild<QToolButton *>(AskHeader::kCloseButton),
                      Qt::LeftButton);
    EXPECT_FALSE(h.views->askPanel().isVisible());
}

TEST(AskView, RegionsFollowTheTranscriptTheModelsReadinessAndTheForegroundApprovals)
{
    Harness h;
    h.show();
    QSignalSpy grow(h.view, &AskView::growRequested);
    for (const bool transcript : {false, true}) {
        if (transcript) {
            ASSERT_TRUE(h.converse(QStringLiteral("Hello"), "Hi there."));
        }
        for (const bool ready : {false, true}) {
            // The selected model is usable exactly while its provider's key is stored.
            ASSERT_EQ(
                qttest::awaitTask(h.model->saveKey(ready ? "sk-ant-api03-0123456789abcdefghij" : "",
                                                   SecretKey::anthropicAPIKey)),
                std::nullopt);
            ASSERT_EQ(h.view->modelReady(), ready);
            for (const bool approval : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "transcript " << transcript << ", ready "
                                                  << ready << ", approval " << approval);
                if (approval)
                    ask(h.approvals, std::nullopt);
                // A background task's request never shows here.
                ask(h.approvals, UUID::random());
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                EXPECT_TRUE(h.view->header()->isVisible());
                EXPECT_EQ(h.shows(AskView::kMessages), transcript);
                EXPECT_EQ(h.shows(AskView::kDivider), transcript);
                EXPECT_EQ(h.shows(AskView::kSetupPrompt), !transcript && !ready);
                EXPECT_EQ(h.shows(AskView::kSuggestions), !transcript && ready);
                EXPECT_EQ(h.shows(AskView::kApprovals), approval);
                EXPECT_EQ(h.view->approvalCards().size(), approval ? 1u : 0u);
                EXPECT_TRUE(h.view->inputArea()->isVisible());
                // Top to bottom: header, transcript or prompt, cards, message box, examples.
                std::vector<QWidget *> order = {h.view->header()};
                for (const char *name :
                     {AskView::kMessages, AskView::kSetupPrompt, AskView::kApprovals}) {
                    if (h.shows(name))
                        order.push_back(h.region(name));
                }
                order.push_back(h.view->inputArea());
                if (h.shows(AskView::kSuggestions))
                    order.push_back(h.region(AskView::kSuggestions));
                for (std::size_t i = 1; i < order.size(); ++i)
                    EXPECT_GE(order[i]->y(), order[i - 1]->geometry().bottom());
                h.approvals.denyAll(std::nullopt);
            }
        }
    }
    EXPECT_EQ(h.approvals.background().size(), 8u);
    // The panel may grow when the transcript turned non-empty, and again when it was emptied.
    EXPECT_EQ(grow.size(), 1);
    ASSERT_TRUE(h.converse(QStringLiteral("More"), "More."));
    EXPECT_EQ(grow.size(), 1);
    h.model->chat().newConversation();
    EXPECT_EQ(grow.size(), 2);
    for (const ApprovalRequest &request : h.approvals.background())
        h.approvals.denyAll(request.taskID);
}

TEST(AskView, ExamplesGoStraightToTheConversationWithTheirOwnScreenshotChoice)
{
    Harness h;
    // A messages key is stored and the default model selected: the model can be used.
    ASSERT_TRUE(h.view->modelReady());
    h.show();
    h.save(QStringLiteral("examples"));
    std::vector<QString> titles;
    for (QLabel *label : h.view->findChildren<QLabel *>(QStringLiteral("suggestionGroupTitle")))
        titles.push_back(label->text());
    EXPECT_EQ(titles, (std::vector<QString>{QStringLiteral("ASK"), QStringLiteral("DO IT FOR ME"),
                                            QStringLiteral("WORK")}));
    EXPECT_EQ(h.suggestions().size(), 6u);

    // With the toggle off, "What am I looking at?" still takes a screenshot.
    ChatModel &chat = h.model->chat();
    chat.setInput(QStringLiteral("a draft"));
    h.modelServer.enqueueStream(ReplyStream().text("A cyan square.").sse());
    QAbstractButton *looking = h.suggestion(QStringLiteral("What am I looking at?"));
    ASSERT_NE(looking, nullptr);
    QTest::mouseClick(looking, Qt::LeftButton);
    ASSERT_TRUE(h.waitUntilIdle());
    EXPECT_EQ(chat.items()[0].text, "What am I looking at?");
    EXPECT_TRUE(chat.items()[0].screenshot);
    EXPECT_FALSE(chat.attachScreen());
    EXPECT_EQ(chat.input(), QStringLiteral("a draft"));

    // With the toggle on, the others take none, and the toggle stays on.
    chat.newConversation();
    chat.setAttachScreen(true);
    h.modelServer.enqueueStream(ReplyStream().text("Playing.").sse());
    QTest::mouseClick(h.suggestion(QStringLiteral("Play lo-fi music on YouTube")), Qt::LeftButton);
    ASSERT_TRUE(h.waitUntilIdle());
    EXPECT_FALSE(chat.items()[0].screenshot);
    EXPECT_TRUE(chat.attachScreen());

    const auto requests = h.modelServer.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].body.find("\"image\""), std::string::npos);
    EXPECT_EQ(requests[1].body.find("\"image\""), std::string::npos);
}

TEST(AskView, WithoutAUsableModelItOffersToConnectOne)
{
    test::AppModelHarness::Options noKeys;
    noKeys.keys.clear();
    Harness h(noKeys);
    ASSERT_FALSE(h.view->modelReady());
    h.show();
    h.save(QStringLiteral("setup-prompt"));
    std::vector<QString> texts;
    for (QLabel *label : h.region(AskView::kSetupPrompt)->findChildren<QLabel *>())
        texts.push_back(label->text());
    EXPECT_EQ(texts,
              (std::vector<QString>{
                  QStringLiteral("Connect an AI model to start"),
                  QStringLiteral("Paste a key from Claude, OpenAI or Gemini \u2014 or use a free "
                                 "option (Gemini's free tier, or a model on this computer).")}));
    QSignalSpy settings(h.view, &AskView::showSettingsRequested);
    QSignalSpy home(h.view, &AskView::showHomeRequested);
    QTest::mouseClick(h.view->findChild<QPushButton *>(QStringLiteral("connectModelButton")),
                      Qt::LeftButton);
    QTest::mouseClick(h.view->findChild<QPushButton *>(QStringLiteral("whatCanOndrixDoButton")),
                      Qt::LeftButton);
    ASSERT_EQ(settings.size(), 1);
    EXPECT_EQ(settings[0][0].value<std::optional<SettingsTab>>(), SettingsTab::account);
    EXPECT_EQ(home.size(), 1);
}

TEST(AskView, ItsButtonsOpenTheApplicationModelsWindows)
{
    struct Case
    {
        const char *button; // object name in the view
        bool setUp;         // a button of the set-up prompt: no usable model
        const char *window; // the window it opens
        SettingsTab tab;    // the settings pane afterwards
    };
    const Case cases[] = {
        {AskHeader::kHomeButton, false, "home", SettingsTab::memory},
        {AskHeader::kTasksButton, false, "tasks", SettingsTab::memory},
        {AskHeader::kAutomationsButton, false, "automations", SettingsTab::memory},
        // The settings open on the pane they showed last.
        {AskHeader::kSettingsButton, false, "settings", SettingsTab::memory},
        {"moreIdeasButton", false, "home", SettingsTab::memory},
        {"connectModelButton", true, "settings", SettingsTab::account},
        {"whatCanOndrixDoButton", true, "home", SettingsTab::memory},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        test::AppModelHarness::Options options;
        if (c.setUp)
            options.keys.clear();
        Harness h(options);
        h.model->setSettingsTab(SettingsTab::memory);
        h.model->showAsk(false);
        auto *button = h.view->findChild<QAbstractButton *>(QString::fromLatin1(c.button));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());

        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(h.views->askPanel().isVisible());
        QWidget *window = h.views->windows().window(c.window);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(h.model->settingsTab(), c.tab);
    }
}

TEST(AskView, TheDictateButtonDictatesIntoTheBoxThroughTheApplicationModel)
{
    Harness h;
    h.model->showAsk(false);
    auto *dictate = h.view->inputArea()->findChild<QToolButton *>(
        QString::fromLatin1(AskInputArea::kDictateButton));
    MessageBox *box = h.view->inputArea()->messageBox();
    ASSERT_NE(dictate, nullptr);

    QTest::mouseClick(dictate, Qt::LeftButton);
    ASSERT_TRUE(h.waitFor([&] { return h.model->chat().isDictating(); }));
    EXPECT_TRUE(h.model->dictation().isActive());
    EXPECT_EQ(box->placeholderText(), QStringLiteral("Listening\u2026"));
    EXPECT_EQ(dictate->text(), QStringLiteral("Stop"));
    h.save(QStringLiteral("dictating"));

    QTest::mouseClick(dictate, Qt::LeftButton);
    ASSERT_TRUE(h.waitFor([&] { return !h.model->dictation().isActive(); }));
    EXPECT_FALSE(h.model->chat().isDictating());
    EXPECT_EQ(box->placeholderText(),
              QStringLiteral("Ask anything, or tell Ondrix what to do\u2026"));
    EXPECT_EQ(dictate->text(), QStringLiteral("Dictate"));
}

TEST(AskView, EscapeFromTheBoxOrThePanelHidesItAndTheTranscriptStays)
{
    Harness h;
    h.show();
    ASSERT_TRUE(h.converse(QStringLiteral("Remember me"), "I will."));
    MessageBox *box = h.view->inputArea()->messageBox();
    ASSERT_TRUE(h.waitFor([&] { return box->hasFocus(); }));
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_FALSE(h.views->askPanel().isVisible());

    h.show();
    EXPECT_EQ(h.view->messages()->rowCount(), 2);
    QTest::keyClick(h.view, Qt::Key_Escape);
    EXPECT_FALSE(h.views->askPanel().isVisible());
    h.show();
    QTest::keyClick(&h.views->askPanel(), Qt::Key_Escape);
    EXPECT_FALSE(h.views->askPanel().isVisible());
    EXPECT_EQ(h.model->chat().items().size(), 2u);
}

TEST(AskView, ShowingThePanelGivesTheBoxTheFocusAlsoWhenItIsShownAlready)
{
    Harness h;
    MessageBox *box = h.view->inputArea()->messageBox();
    h.model->showAsk(false);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.views->askPanel()));
    ASSERT_TRUE(h.waitFor([&] { return box->hasFocus(); }));

    // Shown again while something else in it has the focus: the box takes it back at once.
    h.view->header()->modelButton()->setFocus();
    ASSERT_FALSE(box->hasFocus());
    h.model->showAsk(false);
    EXPECT_TRUE(box->hasFocus());

    // The notice alone does the same.
    h.view->header()->modelButton()->setFocus();
    emit AppEvents::shared()->ondrixFocusInput();
    EXPECT_TRUE(box->hasFocus());
}

TEST(AskView, AModelEntryChangesTheStoredModelAndTheMenuFollowsTheSavedSettings)
{
    Harness h;
    // The local server's models join the catalogue's in the menu, under "Free".
    h.ollama.setInstalled({"qwen3:8b"});
    h.model->start();
    ASSERT_TRUE(h.waitFor([&] { return h.model->localModels().size() == 1; }));
    h.show();
    QToolButton *button = h.view->header()->modelButton();
    EXPECT_EQ(button->text(), QStringLiteral("Claude Opus 5"));
    const auto entry = [&](const QString &text) -> QAction * {
        for (QAction *action : h.view->header()->modelMenu()->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    };
    QAction *opus = entry(QStringLiteral("Claude Opus 5"));
    QAction *qwen = entry(QStringLiteral("qwen3:8b (local, free)"));
    ASSERT_NE(opus, nullptr);
    ASSERT_NE(qwen, nullptr);
    EXPECT_FALSE(opus->icon().isNull());
    EXPECT_TRUE(qwen->icon().isNull());
    QList<QAction *> actions = h.view->header()->modelMenu()->actions();
    EXPECT_LT(actions.indexOf(entry(QStringLiteral("Free"))), actions.indexOf(qwen));
    qwen->trigger();

    ASSERT_TRUE(h.waitFor([&] { return h.model->settings().model == "local:qwen3:8b"; }));
    std::ifstream file(AppPaths(h.dir / "data").settings());
    EXPECT_EQ(nlohmann::json::parse(file, nullptr, false).value("model", ""), "local:qwen3:8b");
    EXPECT_EQ(button->text(), QStringLiteral("qwen3:8b (local, free)"));
    opus = entry(QStringLiteral("Claude Opus 5"));
    qwen = entry(QStringLiteral("qwen3:8b (local, free)"));
    ASSERT_NE(opus, nullptr);
    ASSERT_NE(qwen, nullptr);
    EXPECT_TRUE(opus->icon().isNull());
    EXPECT_FALSE(qwen->icon().isNull());
}

TEST(AskView, AnErrorsFixOpensWhatItNames)
{
    Harness h;
    h.show();
    h.modelServer.enqueueError(401, "authentication_error", "invalid x-api-key");
    h.model->chat().send(QStringLiteral("Hello"));
    ASSERT_TRUE(h.waitUntilIdle());
    QPushButton *fix = nullptr;
    for (QPushButton *button :
         h.view->messages()->findChildren<QPushButton *>(ChatItemView::kFixButton)) {
        if (button->isVisible())
            fix = button;
    }
    ASSERT_NE(fix, nullptr);
    EXPECT_EQ(fix->text(), QStringLiteral("Open AI model settings"));
    QSignalSpy settings(h.view, &AskView::showSettingsRequested);
    QTest::mouseClick(fix, Qt::LeftButton);
    ASSERT_EQ(settings.size(), 1);
    EXPECT_EQ(settings[0][0].value<std::optional<SettingsTab>>(), SettingsTab::account);
}

TEST(AskView, EveryKindOfRowWithAnApprovalCard)
{
    Harness h;
    h.show(760);
    ASSERT_TRUE(h.holdConversationWithEveryKindOfRow());
    ask(h.approvals, std::nullopt);
    h.view->messages()->row(1)->setExpanded(true);
    ASSERT_TRUE(h.waitFor([&] {
        QScrollBar *bar = h.view->messages()->verticalScrollBar();
        return bar->value() == bar->maximum();
    }));
    h.save(QStringLiteral("rows-and-card"));

    std::set<ChatItem::Kind> kinds;
    for (int i = 0; i < h.view->messages()->rowCount(); ++i)
        kinds.insert(h.view->messages()->row(i)->item().kind);
    EXPECT_EQ(kinds.size(), 6u);
    EXPECT_EQ(h.view->approvalCards().size(), 1u);
    h.approvals.denyAll(std::nullopt);
    EXPECT_TRUE(h.view->approvalCards().empty());
}

TEST(AskView, BesideTheTranscriptThePanelsBackdropAndOutlineShowThrough)
{
    Harness h;
    h.show();
    ASSERT_TRUE(h.converse(QStringLiteral("Hello"), "Hi there."));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    AskPanel &panel = h.views->askPanel();
    const QImage picture = panel.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    picture.save(qttest::outputPath(QStringLiteral("ask-panel-backdrop-beside-transcript.png")));

    // The backdrop alone, as the panel draws it behind everything.
    VisualEffectBackground backdrop(VisualEffectMaterial::popover);
    backdrop.resize(panel.size());
    QImage alone(panel.size(), QImage::Format_ARGB32);
    alone.fill(Qt::transparent);
    backdrop.render(&alone, QPoint(), QRegion(), QWidget::DrawChildren);

    // Halfway down the transcript, in the panel's left edge and in the rows' inset beside it.
    MessageList *list = h.view->messages();
    ASSERT_TRUE(list->isVisible());
    const int y = list->mapTo(&panel, QPoint(0, list->height() / 2)).y();
    ASSERT_EQ(list->mapTo(&panel, QPoint()).x(), 0);
    const QColor outline = picture.pixelColor(0, y);
    const QColor inside = picture.pixelColor(6, y);
    EXPECT_LT(inside.alpha(), 250) << "what lies behind the panel shows through";
    EXPECT_LT(outline.alpha(), inside.alpha()) << "the one-pixel outline is drawn";
    for (const int x : {0, 6}) {
        SCOPED_TRACE(x);
        const QColor drawn = picture.pixelColor(x, y);
        const QColor expected = alone.pixelColor(x, y);
        EXPECT_NEAR(drawn.alpha(), expected.alpha(), 2);
        EXPECT_NEAR(drawn.red(), expected.red(), 2);
        EXPECT_NEAR(drawn.green(), expected.green(), 2);
        EXPECT_NEAR(drawn.blue(), expected.blue(), 2);
    }
}

TEST(AskView, AnAnswerStreamingFasterThanFramesIsPaintedOnceAFrameAndOnlyWhereItChanged)
{
    Harness h;
    h.show();
    // The first piece is long enough for the list to scroll; then a line a piece.
    std::vector<std::string> pieces(1);
    for (int line = 0; line < 30; ++line)
        pieces[0] += "Line " + std::to_string(line) + " of a long answer.\n\n";
    std::string answer = pieces[0];
    for (int line = 30; line < 150; ++line) {
        pieces.push_back("Line " + std::to_string(line) + " of a long answer.\n\n");
        answer += pieces.back();
    }
    HeldPieces held = heldPieces(pieces);
    h.modelServer.enqueue(held.reply);
    h.model->chat().send(QStringLiteral("Write a lot"));
    MessageList *list = h.view->messages();
    ASSERT_TRUE(h.waitFor([&] { return list->rowCount() == 2; }));
    auto *shown = list->row(1)->findChild<MarkdownView *>(ChatItemView::kAnswer);
    ASSERT_NE(shown, nullptr);
    QScrollBar *bar = list->verticalScrollBar();
    ASSERT_TRUE(h.waitFor([&] {
        return shown->text() == pieces[0] && bar->maximum() > 0 && bar->value() == bar->maximum();
    }));

    // The pieces come every 2 ms, several to a frame.
    const AskPanel &panel = h.views->askPanel();
    const QWidget *question = list->row(0)->findChild<QWidget *>(ChatItemView::kBubble);
    PaintCounter counter(panel);
    QElapsedTimer clock;
    clock.start();
    std::size_t released = 0;
    QTimer releasing;
    releasing.setTimerType(Qt::PreciseTimer);
    QObject::connect(&releasing, &QTimer::timeout, [&] {
        if (released < held.pauses.size())
            held.pauses[released++]->release();
    });
    releasing.start(2);
    ASSERT_TRUE(h.waitUntilIdle());
    ASSERT_TRUE(h.waitFor([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
    const double frames = double(clock.elapsed()) / FrameTimer::kIntervalMs;

    // The answer ends with exactly the text sent, shown and scrolled to.
    EXPECT_EQ(h.model->chat().items().back().text, answer);
    EXPECT_EQ(shown->text(), answer);
    // The transcript is painted once a frame at most; the turn's end may add one. (The header's
    // spinner turns on a clock of its own, so the panel around the list is left out.)
    int counted = 0;
    for (const auto &[widget, paints] : counter.paints) {
        if (widget != list && !list->isAncestorOf(widget))
            continue;
        SCOPED_TRACE(widget->metaObject()->className());
        EXPECT_LE(paints, frames + 2);
        ++counted;
    }
    EXPECT_GT(counted, 0);
    // The question scrolled away: moved, never painted again; the backdrop never painted under
    // the transcript.
    EXPECT_EQ(counter.paints.count(question), 0u);
    const QRect transcript(list->viewport()->mapTo(&panel, QPoint()), list->viewport()->size());
    EXPECT_FALSE(counter.backdropPainted.intersects(transcript));
}

TEST(AskView, ThePanelsBackdropHoldsAPictureOfItselfOnlyWhileAnAnswerComes)
{
    Harness h;
    h.show();
    auto *backdrop = h.view->findChild<VisualEffectBackground *>();
    ASSERT_NE(backdrop, nullptr);
    ASSERT_TRUE(h.converse(QStringLiteral("Hello"), "Hi there."));
    QCoreApplication::processEvents();
    EXPECT_FALSE(backdrop->holdsPicture()) << "an idle panel keeps no copy of its backdrop";

    const std::vector<std::string> pieces = {"The first words", ", then the rest."};
    HeldPieces held = heldPieces(pieces);
    h.modelServer.enqueue(held.reply);
    h.model->chat().send(QStringLiteral("Go on"));
    MessageList *list = h.view->messages();
    ASSERT_TRUE(h.waitFor([&] {
        if (list->rowCount() != 4)
            return false;
        auto *shown = list->row(3)->findChild<MarkdownView *>(ChatItemView::kAnswer);
        return shown && shown->text() == pieces[0];
    }));
    EXPECT_TRUE(backdrop->keepsPicture());
    EXPECT_TRUE(h.waitFor([&] { return backdrop->holdsPicture(); }))
        << "the transcript's repaints copy from the picture while the answer comes";

    for (const auto &pause : held.pauses)
        pause->release();
    ASSERT_TRUE(h.waitUntilIdle());
    EXPECT_EQ(h.model->chat().items().back().text, "The first words, then the rest.");
    EXPECT_FALSE(backdrop->keepsPicture());
    EXPECT_FALSE(backdrop->holdsPicture());
    // Drawn anew from then on: a repaint of the whole panel makes no picture.
    h.views->askPanel().repaint();
    EXPECT_FALSE(backdrop->holdsPicture());
}

TEST(AskView, ACardDecidedByItsOwnButtonGoesAndTheDecisionReachesTheCall)
{
    Harness h;
    h.show();
    const auto first = ask(h.approvals, std::nullopt);
    const auto second = ask(h.approvals, std::nullopt);
    ASSERT_EQ(h.view->approvalCards().size(), 2u);
    const QPointer<ApprovalCard> card = h.view->approvalCards()[0];
    QPushButton *allowOnce = nullptr;
    for (QPushButton *button : card->findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("Allow once"))
            allowOnce = button;
    }
    ASSERT_NE(allowOnce, nullptr);
    QTest::mouseClick(allowOnce, Qt::LeftButton);
    ASSERT_TRUE(h.waitFor([&] { return first->has_value(); }));
    EXPECT_EQ(*first, true);
    EXPECT_TRUE(!card || card->isHidden());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(card);
    EXPECT_FALSE(second->has_value());
    ASSERT_EQ(h.view->approvalCards().size(), 1u);
    EXPECT_EQ(h.view->approvalCards()[0]->request().id, h.approvals.foreground()[0].id);
    h.approvals.denyAll(std::nullopt);
    EXPECT_EQ(*second, false);
}

TEST(AskView, OpenedAfterAModelWasConnectedFromItsPromptThePanelFitsTheExamplesAtOnce)
{
    test::AppModelHarness::Options noKeys;
    noKeys.keys.clear();
    Harness h(noKeys);
    AskPanel &panel = h.views->askPanel();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QCursor::setPos(screen.topLeft() + QPoint(100, 100));
    h.model->showAsk(false);
    ASSERT_TRUE(h.shows(AskView::kSetupPrompt));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const int setUp = panel.height();
    EXPECT_EQ(misplacedControls(panel).join(QStringLiteral("; ")).toStdString(), "");

    // "Connect a model" hides the panel and opens the settings; a key is saved there.
    QTest::mouseClick(h.view->findChild<QPushButton *>(QStringLiteral("connectModelButton")),
                      Qt::LeftButton);
    ASSERT_FALSE(panel.isVisible());
    ASSERT_EQ(qttest::awaitTask(h.model->saveKey("sk-ant-api03-0123456789abcdefghij",
                                                 SecretKey::anthropicAPIKey)),
              std::nullopt);
    ASSERT_TRUE(h.view->modelReady());

    // Opened again, it is as high as the examples need, straight away.
    h.model->showAsk(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ASSERT_TRUE(h.shows(AskView::kSuggestions));
    EXPECT_GT(panel.height(), setUp);
    EXPECT_GE(panel.height(), h.view->minimumSizeHint().height());
    EXPECT_EQ(panel.height(), std::clamp(h.view->sizeHint().height(), 140, 520));
    EXPECT_EQ(misplacedControls(panel).join(QStringLiteral("; ")).toStdString(), "");
    h.save(QStringLiteral("examples-after-connecting"));
}

TEST(AskView, AtItsSmallestTheTranscriptGivesWayAndTheHeaderAndInputKeepTheirHeights)
{
    Harness h;
    h.show();
    AskPanel &panel = h.views->askPanel();
    // Before the conversation the set-up prompt or the examples give way in the same place.
    const char *const states[] = {"setup", "examples", "conversation"};
    for (const std::string state : states) {
        if (state != "conversation") {
            ASSERT_EQ(qttest::awaitTask(h.model->saveKey(
                          state == "setup" ? "" : "sk-ant-api03-0123456789abcdefghij",
                          SecretKey::anthropicAPIKey)),
                      std::nullopt);
            ASSERT_EQ(h.view->modelReady(), state != "setup");
        } else {
            ASSERT_TRUE(h.converse(QStringLiteral("Hello"), "Hi there.\n\nHow can I help?"));
        }
        for (const QSize size : {QSize(380, 140), QSize(380, 200), QSize(460, 560)}) {
            SCOPED_TRACE(::testing::Message()
                         << state << " " << size.width() << "x" << size.height());
            panel.resize(size);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QApplication::processEvents();
            EXPECT_EQ(panel.size(), size);
            EXPECT_EQ(misplacedControls(panel).join(QStringLiteral("; ")).toStdString(), "");
            EXPECT_EQ(h.view->header()->height(), h.view->header()->sizeHint().height());
            EXPECT_EQ(h.view->inputArea()->height(), h.view->inputArea()->sizeHint().height());
            EXPECT_GE(h.view->messages()->height(), 0);
            h.save(QStringLiteral("%1-%2x%3")
                       .arg(QString::fromStdString(state))
                       .arg(size.width())
                       .arg(size.height()));
        }
    }
}
