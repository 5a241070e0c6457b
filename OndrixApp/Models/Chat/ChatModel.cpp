#include "OndrixApp/Models/Chat/ChatModel.h"

#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixApp/Services/ScreenCapture.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixCore/Agent/AgentSession.h"
#include "OndrixCore/Agent/ToolLabels.h"
#include "OndrixCore/Anthropic/AnthropicError.h"
#include "OndrixCore/Anthropic/ModelCatalog.h"
#include "OndrixCore/Anthropic/Provider.h"
#include "OndrixCore/Foundation/Base64.h"
#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/UUID.h"
#include "OndrixCore/OndrixEngine.h"
#include "OndrixCore/Storage/AppSettings.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoroFuture>
#include <QImageReader>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <malloc.h>
#include <thread>

namespace ondrix {

const std::string ChatModel::kNoModelMessage =
    "No AI model is connected yet. Add an API key (Claude, OpenAI, Gemini \u2014 Gemini has a "
    "free tier) in Settings \u2192 Account.";

namespace {

constexpr double kQuickClear = 1.5;
constexpr double kBubbleClear = 8.0;
constexpr std::size_t kBubbleCharacters = 160;
constexpr std::size_t kTitleCharacters = 50;
const QString kWriting = QStringLiteral("Writing\u2026");
const QString kSearching = QStringLiteral("Searching");

std::string freshID()
{
    return UUID::random().string();
}

std::string trimmed(const QString &text)
{
    return trimmingWhitespaceAndNewlines(text.toStdString());
}

// A side of the picture as a whole number, its fraction dropped.
long long wholePixels(double value)
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<long long>(std::clamp(std::trunc(value), -1e15, 1e15));
}

// The thumbnail of a picture's bytes, decoded straight at thumbnail size: the conversation keeps
// it for as long as it lasts, and a whole screen's pixels (5 MB and more) would stay resident
// for a small picture. A null image when the bytes are no picture.
QImage thumbnailOf(const std::string &bytes)
{
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.width() > ChatModel::kThumbnailEdge || size.height() > ChatModel::kThumbnailEdge)
        reader.setScaledSize(
            size.scaled(ChatModel::kThumbnailEdge, ChatModel::kThumbnailEdge, Qt::KeepAspectRatio));
    return reader.read();
}

bool isActingTool(const std::string &name)
{
    static const char *const kNames[] = {"open_url",
                                         "open_app",
                                         "run_applescript",
                                         "bash",
                                         "str_replace_based_edit_tool",
                                         "run_shortcut",
                                         "apps_execute_tool",
                                         "left_click",
                                         "type",
                                         "key"};
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// Whether the engine can run a turn, checked on a worker, answered through `answer`. An owner gone
// meanwhile leaves it unanswered, which cancels it once the turn lets go of it.
QCoro::Task<> checkKey(QObject *owner, std::shared_ptr<OndrixEngine> engine,
                       std::shared_ptr<QPromise<bool>> answer)
{
    QCoro::Task<bool> checking = onWorkerThread(owner, [engine] {
        try {
            return engine->canRun();
        } catch (...) {
            return false;
        }
    });
    const bool usable = co_await checking;
    answer->addResult(usable);
    answer->finish();
}

// How long after a turn's stream has ended, or a conversation was left, what they used is handed
// back: by then the rows the views drop are deleted and the stream's reader has ended.
constexpr int kReturnFreedMemoryMilliseconds = 1000;

// The allocator keeps the pages a finished conversation freed, in whichever of its per-thread
// arenas they lie, resident for later allocations; and the next conversation, on other threads
// and in other sizes, reuses only part of them. A program asked hundreds of times then grows with
// every conversation although it holds no more than before. Returning the free pages once a
// conversation is over keeps it at what it holds.
void returnFreedMemoryLater(QObject *owner)
{
    QTimer::singleShot(kReturnFreedMemoryMilliseconds, owner, [] { malloc_trim(0); });
}

} // namespace

// One turn: from send() until it is finished, and, for a stopped turn, until the session's
// stream of its run has ended.
struct ChatModel::Turn
{
    uint64_t generation = 0;
    std::string text;
    bool includeScreen = false;
    // Stops the run: its token is the run's stop token, so tools and approvals see it.
    std::stop_source stop;
    bool stopped = false;    // stop() was called
    bool closed = false;     // finish() has run for this turn
    bool runStarted = false; // the session's run was started
    // Finished on the GUI thread when the stream has ended or the turn was stopped: what the
    // turn's coroutine waits for once the run is going, and, before that, what ends its wait for
    // an earlier run to let go of the session.
    QPromise<void> over;
    // Finished on the GUI thread once the reader has passed on the stream's end: the session
    // has let go of the run. Never on the reader's thread, where what waits on it (a later
    // turn's wait for this run) would go on.
    QPromise<void> streamDone;
    // Reads the run's events; declared last, so it stops before the rest goes.
    std::jthread reader;

    void endWait()
    {
        if (!over.future().isFinished())
            over.finish();
    }
};

ChatModel::ChatModel(std::shared_ptr<OndrixEngine> engine, std::shared_ptr<AgentSession> session,
                     CompanionState &companion, QObject *parent)
    : QObject(parent), m_engine(std::move(engine)), m_session(std::move(session)),
      m_companion(companion),
      m_capture([] { return ScreenCapture::shared()->captureScreenUnderCursor(); }),
      m_isPanelVisible([] { return true; })
{}

ChatModel::~ChatModel()
{
    for (const std::shared_ptr<Turn> &turn : m_turns) {
        turn->stop.request_stop();
        turn->reader = std::jthread(); // asks the reader to stop and waits for it
        turn->endWait();               // the turn's coroutine then finds the model gone
    }
    if (m_turn) {
        m_turn->stop.request_stop();
        m_turn->endWait();
    }
}

void ChatModel::setScreenCapture(CaptureFunction capture)
{
    ONDRIX_ASSERT_GUI_THREAD();
    m_capture = std::move(capture);
}

void ChatModel::setApprovalCenter(ApprovalCenter *center)
{
    ONDRIX_ASSERT_GUI_THREAD();
    m_approvals = center;
}

ApprovalCenter &ChatModel::approvals() const
{
    return m_approvals ? *m_approvals : *ApprovalCenter::shared();
}

void ChatModel::setInput(const QString &input)
{
    ONDRIX_ASSERT_GUI_THREAD();
    if (input == m_input)
        return;
    m_input = input;
    emit inputChanged(m_input);
}

void ChatModel::setAttachScreen(bool attach)
{
    ONDRIX_ASSERT_GUI_THREAD();
    if (attach == m_attachScreen)
        return;
    m_attachScreen = attach;
    emit attachScreenChanged(m_attachScreen);
}

void ChatModel::setDictating(bool dictating)
{
    ONDRIX_ASSERT_GUI_THREAD();
    if (dictating == m_isDictating)
        return;
    m_isDictating = dictating;
    emit isDictatingChanged(m_isDictating);
}

void ChatModel::setRunning(bool running)
{
    if (running == m_isRunning)
        return;
    m_isRunning = running;
    emit isRunningChanged(m_isRunning);
}

void ChatModel::setThumbnail(QImage image)
{
    if (image.isNull() && m_screenshotThumbnail.isNull())
        return;
    m_screenshotThumbnail = std::move(image);
    emit screenshotThumbnailChanged();
}

bool ChatModel::canSend() const
{
    ONDRIX_ASSERT_GUI_THREAD();
    return !m_isRunning && !trimmed(m_input).empty();
}

std::optional<std::string> ChatModel::lastAnswer() const
{
    ONDRIX_ASSERT_GUI_THREAD();
    for (auto item = m_items.rbegin(); item != m_items.rend(); ++item) {
        if (item->kind == ChatItem::Kind::assistant)
            return item->text;
    }
    return std::nullopt;
}

void ChatModel::setIsPanelVisible(std::function<bool()> isPanelVisible)
{
    ONDRIX_ASSERT_GUI_THREAD();
    m_isPanelVisible = std::move(isPanelVisible);
}

void ChatModel::setOnNewConversation(std::function<void()> callback)
{
    ONDRIX_ASSERT_GUI_THREAD();
    m_onNewConversation = std::move(callback);
}

void ChatModel::setOnGuideProgress(std::function<void(const std::string &)> callback)
{
    ONDRIX_ASSERT_GUI_THREAD();
    m_onGuideProgress = std::move(callback);
}

void ChatModel::setOnRunFinished(std::function<void()> callback)
{
    ONDRIX_ASSERT_GUI_THREAD();
    m_onRunFinished = std::move(callback);
}

void ChatModel::guide(const std::string &step) const
{
    if (m_onGuideProgress)
        m_onGuideProgress(step);
}

void ChatModel::append(ChatItem item)
{
    m_items.push_back(std::move(item));
    emit itemsChanged();
}

std::optional<std::size_t> ChatModel::rowOf(const std::optional<std::string> &id) const
{
    if (!id)
        return std::nullopt;
    for (std::size_t row = 0; row < m_items.size(); ++row) {
        if (m_items[row].id == *id)
            return row;
    }
    return std::nullopt;
}

bool ChatModel::endsWithError() const
{
    return !m_items.empty() && m_items.back().kind == ChatItem::Kind::error;
}

// ---- Sending ----------------------------------------------------------------------------------

void ChatModel::send(std::optional<QString> text, std::optional<bool> includeScreen)
{
    ONDRIX_ASSERT_GUI_THREAD();
    const std::string request = trimmed(text ? *text : m_input);
    if (request.empty() || m_isRunning)
        return;
    if (!text)
        setInput(QString());
    const bool include = includeScreen.value_or(m_attachScreen);
    setRunning(true);
    append(ChatItem::user(freshID(), request, include));
    guide("ask");
    if (include)
        guide("screen");
    m_companion.show(CompanionMode::thinking(), QString());

    auto turn = std::make_shared<Turn>();
    turn->generation = m_nextGeneration++;
    turn->text = request;
    turn->includeScreen = include;
    turn->over.start();
    turn->streamDone.start();
    m_turn = turn;
    runTurn(std::move(turn));
}

QCoro::Task<> ChatModel::runTurn(std::shared_ptr<Turn> turn)
{
    const QPointer<ChatModel> self(this);
    std::string prompt = turn->text;
    std::vector<ToolResultContent> images;

    if (turn->includeScreen) {
        std::optional<ScreenSnapshot> snapshot;
        std::string failure;
        try {
            QCoro::Task<ScreenSnapshot> capture = m_capture();
            snapshot = co_await std::move(capture);
        } catch (...) {
            failure = describeCurrentException("Couldn't capture the screen.");
        }
        if (!self)
            co_return;
        if (turn->stopped || m_turn != turn) {
            close(*turn);
            co_return;
        }
        if (snapshot) {
            images.push_back(ToolResultContent::makeImage(snapshot->jpegBase64, "image/jpeg"));
            if (const std::optional<std::string> bytes = base64Decode(snapshot->jpegBase64))
                setThumbnail(thumbnailOf(*bytes));
            const Size size = snapshot->mapping.pixelSize;
            prompt =
                "[Screenshot of my screen attached: " + std::to_string(wholePixels(size.width)) +
                "\u00D7" + std::to_string(wholePixels(size.height)) + " px]\n\n" + turn->text;
        } else {
            append(ChatItem::error(freshID(), failure));
        }
    }

    // The key check reads the secret store, which may wait on the desktop's keyring (for as
    // long as an unlock prompt stays open): a stop ends the wait. Its answer comes through a
    // promise of its own: Qt 6.4 never frees the state of a QtConcurrent future that whenAny has
    // waited on (about 2 KB a turn, for as long as the program runs).
    const auto checked = std::make_shared<QPromise<bool>>();
    checked->start();
    QFuture<bool> check = checked->future();
    checkKey(this, m_engine, checked);
    // Made in a statement of its own: a temporary that lives across a suspension is destroyed
    // twice by this compiler.
    auto checkOrStop = QtFuture::whenAny(check, turn->over.future());
    co_await checkOrStop;
    if (!self)
        co_return;
    if (turn->stopped || m_turn != turn || check.resultCount() == 0) {
        close(*turn);
        co_return;
    }
    const bool usable = check.result();
    if (!usable) {
        const AppSettings settings = m_engine->settings()->current();
        const Provider &provider = Provider::forModel(ModelCatalog::info(settings.model).id);
        append(ChatItem::error(
            freshID(), provider.kind == Provider::Kind::anthropic
                           ? kNoModelMessage
                           : AnthropicError::missingProviderKey(provider.name).description()));
        finish(false, std::string());
        co_return;
    }

    // A stopped run keeps the session until its thread has wound down, and the session refuses
    // a new run meanwhile ("Still working on the previous request."): wait for that stream first.
    // A tool may take long to notice its stop, or never return: a stop ends this wait too, so
    // the turn can always be stopped.
    if (m_lastStream && !m_lastStream->isFinished()) {
        auto streamOrStop = QtFuture::whenAny(*m_lastStream, turn->over.future());
        co_await streamOrStop;
        if (!self)
            co_return;
        if (turn->stopped || m_turn != turn) {
            close(*turn);
            co_return;
        }
    }

    turn->runStarted = true;
    Channel<AgentEvent> events =
        m_session->run(prompt, images, ToolContext{std::nullopt, false, turn->stop.get_token()});
    // The session holds the picture now: the turn keeps no copy of its own while the run lasts.
    images = {};
    m_lastStream = turn->streamDone.future();
    startReading(turn, std::move(events));

    QFuture<void> over = turn->over.future();
    co_await over;
    if (!self)
        co_return;
    // The stream ended without `finished` (the turn was stopped): the turn still ends here.
    close(*turn);
}

void ChatModel::startReading(const std::shared_ptr<Turn> &turn, Channel<AgentEvent> events)
{
    const uint64_t generation = turn->generation;
    Turn *state = turn.get();
    m_turns.push_back(turn);
    // The reader keeps reading after a stop: the stream's end is how the model learns that the
    // session has let go of the run. It stops early only when the model goes away.
    state->reader =
        std::jthread([this, generation, events = std::move(events)](std::stop_token stop) mutable {
            try {
                while (std::optional<AgentEvent> event = events.next(stop)) {
                    if (m_inbox.put({generation, std::move(event)}))
                        wakeToTake();
                }
            } catch (...) {
                // Cancelled by the model going away, or the stream failed: either way it is over.
            }
            // The end comes after the stream's last event, through the same inbox.
            if (m_inbox.put({generation, std::nullopt}))
                wakeToTake();
        });
}

void ChatModel::wakeToTake()
{
    postToGuiThread(this, [this] { takeEvents(); });
}

void ChatModel::setTakenEachFrame(bool taken)
{
    ONDRIX_ASSERT_GUI_THREAD();
    if (m_inbox.setTakenEachFrame(taken))
        wakeToTake();
}

void ChatModel::takeEvents()
{
    ONDRIX_ASSERT_GUI_THREAD();
    for (const Arrival &arrival : m_inbox.take()) {
        if (arrival.event)
            deliver(arrival.generation, *arrival.event);
        else
            streamEnded(arrival.generation);
    }
}

void ChatModel::deliver(uint64_t generation, const AgentEvent &event)
{
    if (!m_turn || m_turn->generation != generation || m_turn->stopped || m_turn->closed)
        return; // an event of a stopped or older turn
    handle(event);
}

void ChatModel::streamEnded(uint64_t generation)
{
    const auto ended = std::find_if(m_turns.begin(), m_turns.end(), [&](const auto &turn) {
        return turn->generation == generation;
    });
    if (ended == m_turns.end())
        return;
    const std::shared_ptr<Turn> turn = *ended;
    m_turns.erase(ended);
    turn->streamDone.finish();
    turn->endWait();
    returnFreedMemoryLater(this);
}

void ChatModel::close(Turn &turn)
{
    if (turn.closed || m_turn.get() != &turn)
        return;
    finish(!endsWithError(), std::string());
}

// ---- Events -----------------------------------------------------------------------------------

void ChatModel::handle(const AgentEvent &event)
{
    const bool panelVisible = m_isPanelVisible ? m_isPanelVisible() : true;
    switch (event.kind) {
    case AgentEvent::Kind::textDelta: {
        m_currentThinkingID.reset();
        const std::optional<std::size_t> row = rowOf(m_currentAssistantID);
        if (row && m_items[*row].kind == ChatItem::Kind::assistant) {
            m_items[*row].text += event.text;
            emit itemChanged(static_cast<int>(*row));
        } else {
            ChatItem item = ChatItem::assistant(freshID(), event.text);
            m_currentAssistantID = item.id;
            append(std::move(item));
        }
        m_companion.show(CompanionMode::working(kWriting), QString());
        break;
    }
    case AgentEvent::Kind::thinkingSummary: {
        const std::optional<std::size_t> row = rowOf(m_currentThinkingID);
        if (row && m_items[*row].kind == ChatItem::Kind::thinking) {
            m_items[*row].text += event.text;
            emit itemChanged(static_cast<int>(*row));
        } else {
            ChatItem item = ChatItem::thinking(freshID(), event.text);
            m_currentThinkingID = item.id;
            m_currentAssistantID.reset();
            append(std::move(item));
        }
        break;
    }
    case AgentEvent::Kind::toolStarted: {
        m_currentAssistantID.reset();
        m_currentThinkingID.reset();
        append(ChatItem::tool(event.id, event.name, detail(event.name, event.input),
                              ChatItem::ToolState::running));
        const QString label = QString::fromStdString(toolLabel(event.name));
        m_companion.show(CompanionMode::working(label),
                         panelVisible ? QString() : label + QStringLiteral("\u2026"));
        if (isActingTool(event.name))
            guide("act");
        if (event.name == "capture_screen" || event.name == "screenshot")
            guide("screen");
        if (event.name == "create_background_task" || event.name == "run_automation")
            guide("background");
        break;
    }
    case AgentEvent::Kind::toolFinished: {
        const std::optional<std::size_t> row = rowOf(event.id);
        if (row && m_items[*row].kind == ChatItem::Kind::tool) {
            m_items[*row].state =
                event.isError ? ChatItem::ToolState::failed : ChatItem::ToolState::ok;
            emit itemChanged(static_cast<int>(*row));
        }
        break;
    }
    case AgentEvent::Kind::webSearch: {
        m_currentAssistantID.reset();
        append(ChatItem::tool(freshID(), "web_search", event.text, ChatItem::ToolState::ok));
        m_companion.show(CompanionMode::working(kSearching),
                         panelVisible
                             ? QString()
                             : QStringLiteral("Searching: ") + QString::fromStdString(event.text));
        break;
    }
    case AgentEvent::Kind::turnCompleted:
        break;
    case AgentEvent::Kind::refusal:
    case AgentEvent::Kind::error:
        append(ChatItem::error(freshID(), event.text));
        break;
    case AgentEvent::Kind::finished:
        finish(!endsWithError(), event.text);
        break;
    }
}

void ChatModel::finish(bool success, const std::string &text)
{
    const std::shared_ptr<Turn> turn = m_turn;
    if (turn)
        turn->closed = true;
    setRunning(false);
    if (m_onRunFinished)
        m_onRunFinished();
    m_currentAssistantID.reset();
    m_currentThinkingID.reset();
    if (m_turn == turn)
        m_turn.reset();

    // A pointing gesture in progress keeps the companion as it is.
    if (m_companion.mode().kind == CompanionMode::Kind::pointing)
        return;
    const CompanionMode mode = success ? CompanionMode::done() : CompanionMode::error();
    const bool panelVisible = m_isPanelVisible ? m_isPanelVisible() : true;
    if (panelVisible || text.empty())
        m_companion.show(mode, QString(), kQuickClear);
    else
        m_companion.show(mode, QString::fromStdString(graphemePrefix(text, kBubbleCharacters)),
                         kBubbleClear);
}

// ---- Stopping, resetting, handing off ----------------------------------------------------------

void ChatModel::stop()
{
    ONDRIX_ASSERT_GUI_THREAD();
    if (m_turn && !m_turn->stopped) {
        m_turn->stopped = true;
        m_turn->stop.request_stop();
        // The turn's coroutine wakes and ends the turn; the reader reads on to the stream's end.
        m_turn->endWait();
    }
    approvals().denyAll(std::nullopt);
    // Called here rather than later: a cancel that ran after the next send would stop that run.
    m_session->cancel();
}

void ChatModel::newConversation()
{
    ONDRIX_ASSERT_GUI_THREAD();
    stop();
    if (!m_items.empty()) {
        m_items.clear();
        emit itemsChanged();
    }
    setThumbnail(QImage());
    if (m_onNewConversation)
        m_onNewConversation();
    // The reset lets go of a stopped run that is still winding down (its late events are
    // dropped), so the next turn need not wait for it: a tool that never returns does not keep
    // the new conversation from starting.
    m_session->reset();
    m_lastStream.reset();
    returnFreedMemoryLater(this);
}

void ChatModel::sendToBackground()
{
    ONDRIX_ASSERT_GUI_THREAD();
    const std::string text = trimmed(m_input);
    if (text.empty())
        return;
    guide("background");
    setInput(QString());
    const AppSettings settings = m_engine->settings()->current();
    try {
        const TaskSnapshot record =
            m_engine->tasks()->start(graphemePrefix(text, kTitleCharacters), text,
                                     TaskOrigin::user(), settings.backgroundConfiguration());
        append(ChatItem::notice(freshID(), "Started in the background: " + record->title +
                                               ". You'll get a notification when it's done."));
    } catch (...) {
        append(ChatItem::error(freshID(), describeCurrentException("Couldn't start the task.")));
    }
}

void ChatModel::applySettings(const AppSettings &settings)
{
    ONDRIX_ASSERT_GUI_THREAD();
    // In this order: a run that starts in between gets the new configuration with the old
    // auto-approved tools, never the other way round.
    m_session->setConfiguration(settings.companionConfiguration());
    m_session->setAutoApprove(settings.autoApproveTools);
}

// ---- Tool details ------------------------------------------------------------------------------

std::string ChatModel::detail(const std::string &name, const JSONValue &input)
{
    const auto field = [&input](std::string_view key) {
        return input.string(key).value_or(std::string());
    };
    if (name == "apps_execute_tool")
        return field("tool_slug");
    if (name == "apps_search_tools")
        return field("query");
    if (name == "apps_connect")
        return field("toolkit");
    if (name == "open_url")
        return field("url");
    if (name == "point_at" || name == "highlight_area")
        return field("label");
    if (name == "remember")
        return field("fact");
    if (name == "create_background_task")
        return field("title");
    if (name == "run_automation")
        return field("name");
    if (name == "bash") {
        if (const std::optional<std::string> command = input.string("command"))
            return *command;
        return input.boolean("restart") == true ? "restart shell" : std::string();
    }
    if (name == "str_replace_based_edit_tool")
        return field("command") + " " + field("path");
    if (name == "run_applescript") {
        const std::string script = field("script");
        return script.substr(0, script.find('\n'));
    }
    if (name == "open_app") {
        const std::optional<std::string> app = input.string("app");
        const std::optional<std::string> target = input.string("target");
        if (app && target)
            return *app + " \u2192 " + *target;
        return app ? *app : target.value_or(std::string());
    }
    if (name == "run_shortcut")
        return input.string("name").value_or("list");
    if (name == "type" || name == "key")
        return field("text");
    return std::string();
}

void ChatModel::setItems(std::vector<ChatItem> items)
{
    ONDRIX_ASSERT_GUI_THREAD();
    m_items = std::move(items);
    emit itemsChanged();
}

} // namespace ondrix
