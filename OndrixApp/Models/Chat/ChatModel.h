#pragma once
// The companion conversation behind the ask panel: its transcript, the text being typed and the
// run state. It starts each turn of the companion agent session with the typed request (and, when
// asked, a screenshot of the display under the pointer), turns the session's events into
// transcript items and companion states, and stops, resets or hands a request to the background
// task manager.
//
// GUI thread only (its public members defined out of line assert it in Debug builds). A turn is a
// coroutine on the GUI thread: the capture and the engine's checks run on workers, and a reader
// thread owned by the turn hands each event of the session's stream to the GUI thread tagged with
// the turn's generation, so events of a stopped or older turn are dropped; while the transcript
// redraws once a frame, it takes them at its frames. Each published field has
// its own change signal; a streamed delta changes one row and announces only that row.

#include "OndrixApp/Models/Chat/ChatItem.h"
#include "OndrixApp/Models/Chat/EventInbox.h"
#include "OndrixApp/Services/ScreenSnapshot.h"
#include "OndrixCore/Agent/AgentEvent.h"
#include "OndrixCore/Agent/AgentSession.h"
#include "OndrixCore/Foundation/Channel.h"
#include "OndrixCore/Foundation/JSONValue.h"

#include <QCoroTask>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondrix {

class ApprovalCenter;
class CompanionState;
class OndrixEngine;
struct AppSettings;

class ChatModel final : public QObject
{
    Q_OBJECT

public:
    // Takes a screenshot of the display under the pointer; throws the capture's error.
    using CaptureFunction = std::function<QCoro::Task<ScreenSnapshot>()>;

    // The longest side of the screenshot's thumbnail, in pixels.
    static constexpr int kThumbnailEdge = 480;

    // The text shown when the configured model has no key and belongs to the messages provider.
    static const std::string kNoModelMessage;

    // `session` is the engine's companion session; `companion` must outlive the model. Screens
    // are captured by ScreenCapture::shared() and stopping denies the approvals of
    // ApprovalCenter::shared() until the setters below say otherwise.
    ChatModel(std::shared_ptr<OndrixEngine> engine, std::shared_ptr<AgentSession> session,
              CompanionState &companion, QObject *parent = nullptr);
    // Stops reading the session's streams; a turn in progress is stopped, never finished.
    ~ChatModel() override;

    void setScreenCapture(CaptureFunction capture);
    // Not owned; must outlive the model.
    void setApprovalCenter(ApprovalCenter *center);

    // ---- Published state ----

    // The transcript, oldest first.
    const std::vector<ChatItem> &items() const { return m_items; }
    // Shows `items` as the transcript (the snapshot renderer stages its conversations so); the
    // session's history is left as it is. Sends itemsChanged().
    void setItems(std::vector<ChatItem> items);
    // The input box; written by the panel and by dictation.
    const QString &input() const { return m_input; }
    void setInput(const QString &input);
    // A turn is in progress.
    bool isRunning() const { return m_isRunning; }
    // The panel's screenshot toggle: the default of send()'s includeScreen.
    bool attachScreen() const { return m_attachScreen; }
    void setAttachScreen(bool attach);
    // The last screenshot sent, scaled down to fit kThumbnailEdge pixels on either side; a null
    // image when there is none.
    const QImage &screenshotThumbnail() const { return m_screenshotThumbnail; }
    // Dictation is writing into the input box (set only by dictation).
    bool isDictating() const { return m_isDictating; }
    void setDictating(bool dictating);

    // The input box holds more than white space and no turn is running.
    bool canSend() const;
    // The text of the last assistant item, if any.
    std::optional<std::string> lastAnswer() const;

    OndrixEngine &engine() const { return *m_engine; }
    const std::shared_ptr<AgentSession> &session() const { return m_session; }
    CompanionState &companion() const { return m_companion; }

    // ---- Hooks the application installs ----

    // Whether the ask panel is on screen; always true until set.
    void setIsPanelVisible(std::function<bool()> isPanelVisible);
    // Called by newConversation().
    void setOnNewConversation(std::function<void()> callback);
    // Told the id of each getting-started step the user just did ("ask", "screen", "act",
    // "background").
    void setOnGuideProgress(std::function<void(const std::string &step)> callback);
    // Called whenever a turn ends, stopped ones included.
    void setOnRunFinished(std::function<void()> callback);

    // ---- Commands ----

    // Starts a turn with `text` (the input box when none, which is then emptied) and a screenshot
    // when `includeScreen` (attachScreen() when none). Ignored while a turn runs or when the text
    // is only white space. Returns at once.
    void send(std::optional<QString> text = std::nullopt,
              std::optional<bool> includeScreen = std::nullopt);
    // Stops the turn in progress, denies the conversation's pending approvals and cancels the
    // session's run. The turn ends shortly after, on the GUI thread, without waiting for the
    // run's tools: also a turn still waiting for an earlier stopped run to let go of the session.
    void stop();
    // Stops the turn and empties the conversation: transcript, thumbnail and session history.
    // The next turn starts at once, also while a stopped run's tool still holds on.
    void newConversation();
    // Hands the input box's text to the background task manager; also while a turn runs.
    void sendToBackground();
    // Sets the session's configuration, then its auto-approved tools, from the settings.
    void applySettings(const AppSettings &settings);

    // The one-line detail of a tool call for the transcript; empty when nothing fits.
    static std::string detail(const std::string &name, const JSONValue &input);

    // ---- Taking events once a frame ----

    // While a view that redraws once a frame says so, the session's events wait for it to take
    // them at each frame (takeEvents) rather than each waking the GUI thread as it comes.
    void setTakenEachFrame(bool taken);
    // Handles every event of the session's streams that waits, in order.
    void takeEvents();

signals:
    // An item was added, or the transcript was emptied.
    void itemsChanged();
    // The item at `row` changed in place (a streamed delta, a tool's end).
    void itemChanged(int row);
    void inputChanged(const QString &input);
    void isRunningChanged(bool running);
    void attachScreenChanged(bool attach);
    void screenshotThumbnailChanged();
    void isDictatingChanged(bool dictating);

private:
    friend class ChatModelTesting;
    struct Turn;

    QCoro::Task<> runTurn(std::shared_ptr<Turn> turn);
    void startReading(const std::shared_ptr<Turn> &turn, Channel<AgentEvent> events);
    void deliver(uint64_t generation, const AgentEvent &event);
    void streamEnded(uint64_t generation);
    // Asks the GUI thread to take the events; any thread.
    void wakeToTake();
    void handle(const AgentEvent &event);
    void finish(bool success, const std::string &text);
    // finish() for a turn that ends without a `finished` event: a failure when the transcript
    // ends with an error.
    void close(Turn &turn);
    bool endsWithError() const;

    void append(ChatItem item);
    std::optional<std::size_t> rowOf(const std::optional<std::string> &id) const;
    void setRunning(bool running);
    void setThumbnail(QImage image);
    void guide(const std::string &step) const;
    ApprovalCenter &approvals() const;

    const std::shared_ptr<OndrixEngine> m_engine;
    const std::shared_ptr<AgentSession> m_session;
    CompanionState &m_companion;
    CaptureFunction m_capture;
    ApprovalCenter *m_approvals = nullptr; // Not owned; the shared centre when null.

    std::vector<ChatItem> m_items;
    QString m_input;
    bool m_isRunning = false;
    bool m_attachScreen = false;
    QImage m_screenshotThumbnail;
    bool m_isDictating = false;

    std::function<bool()> m_isPanelVisible;
    std::function<void()> m_onNewConversation;
    std::function<void(const std::string &)> m_onGuideProgress;
    std::function<void()> m_onRunFinished;

    std::optional<std::string> m_currentAssistantID;
    std::optional<std::string> m_currentThinkingID;

    uint64_t m_nextGeneration = 1;
    // The turn in progress; none when idle.
    std::shared_ptr<Turn> m_turn;
    // Every turn whose reader still reads (a stopped turn's run goes on until it notices).
    std::vector<std::shared_ptr<Turn>> m_turns;
    // What the readers leave for the GUI thread: an event of the turn of that generation, or
    // none when its stream has ended.
    struct Arrival
    {
        uint64_t generation = 0;
        std::optional<AgentEvent> event;
    };
    EventInbox<Arrival> m_inbox;
    // Finishes when the stream of the run started last has ended, that is when the session has
    // let go of that run; none once a new conversation has reset the session.
    std::optional<QFuture<void>> m_lastStream;
};

} // namespace ondrix
