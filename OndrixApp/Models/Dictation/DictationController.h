#pragma once
// Runs one dictation at a time, from the first press of the dictation shortcut to the inserted
// text: asks for the microphone, drives a dictation engine, shows the live text and progress in
// the companion, lets the user discard the dictation with Escape (in any application) or the
// bubble's Cancel button, optionally has the model clean the text up, and finally pastes it into
// the front application, leaves it on the clipboard, or writes it into the chat's input box.
//
// GUI thread only (its public members defined out of line assert it in Debug builds). start() and
// stop() are coroutines on the GUI thread; every continuation, and every engine callback, carries
// the generation of the dictation that started it and is dropped once a cancel or a newer
// dictation has replaced that generation. The desktop-wide Escape monitor reports on a thread of
// its own and only posts to the GUI thread.

#include "OndrixApp/Models/Dictation/DictationEngine.h"
#include "OndrixCore/Storage/DictationInsertMode.h"
#include "Platform/KeyPressMonitor.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace ondrix {

class ChatModel;
class CompanionState;
class OndrixEngine;

class DictationController final : public QObject
{
    Q_OBJECT

public:
    // Where the text of a dictation goes.
    enum class Target {
        frontmostApp, // pasted into the application the user is typing in
        chat,         // written into the chat panel's input box
    };

    static constexpr uint16_t kEscapeKeyCode = KeyPressMonitor::kEscapeKeyCode;
    // Live text longer than this many characters shows only its end in the bubble.
    static constexpr std::size_t kBubbleCharacters = 180;

    // What the controller uses of the system. Every member must be set.
    struct Dependencies
    {
        // Asks for microphone access; resumes on the GUI thread with the answer.
        std::function<QCoro::Task<bool>()> requestMicrophone;
        // A new engine for one dictation; never null.
        std::function<std::shared_ptr<DictationEngine>()> makeEngine;
        // Puts a text on the clipboard and pastes it into the front application; false when
        // the paste could not be sent (see TextInserter::insert).
        std::function<bool(const QString &text, bool restoreClipboard)> insertText;
        // Whether the program may synthesize input (the accessibility grant). Quick; GUI thread.
        std::function<bool()> isTrustedForAccessibility;
        // The desktop-wide key monitor; made on the first dictation and kept. Null: no
        // monitor, Escape then works only while this application has the focus.
        std::function<std::unique_ptr<KeyPressMonitor>()> makeKeyMonitor;

        // The desktop's: the default sound input (Permissions::grants()), the analyzer engine,
        // TextInserter, the XTEST check and XInput 2 raw key presses.
        static Dependencies system();
    };

    // `companion` must outlive the controller; `engine` provides the settings, the key status
    // and the model client. Installs the companion's Cancel action (a call of cancel()).
    DictationController(CompanionState &companion, std::shared_ptr<OndrixEngine> engine,
                        QObject *parent = nullptr);
    DictationController(CompanionState &companion, std::shared_ptr<OndrixEngine> engine,
                        Dependencies dependencies, QObject *parent = nullptr);
    // Closes the microphone of a dictation still running and stops the Escape monitors; nothing
    // is inserted.
    ~DictationController() override;

    // ---- Published state ----

    // A dictation is listening: true from start until stop begins.
    bool isActive() const { return m_isActive; }
    // The text recognised so far in the current dictation.
    const QString &liveText() const { return m_liveText; }

    // The chat model dictation writes into with the `chat` target; held weakly. Not owned.
    void setChat(ChatModel *chat);
    ChatModel *chat() const;

    // Told the description of every start failure; unset by default.
    void setOnError(std::function<void(const QString &message)> onError)
    {
        m_onError = std::move(onError);
    }

    // ---- Commands ----

    // Stops the dictation while one is listening (or opening), else starts one into `target`.
    // Returns at once; the work goes on as a coroutine.
    void toggle(Target target);

    // Starts a dictation into `target`. Does nothing while one is listening or finishing. Never
    // throws: failures are shown in the companion and given to the error callback.
    QCoro::Task<> start(Target target);

    // Ends the listening dictation and delivers its text. Does nothing until the engine exists.
    QCoro::Task<> stop();

    // Discards the current dictation at once, wherever it is: the microphone closes, nothing is
    // inserted or copied, and the companion goes back to idle without a bubble.
    void cancel();

signals:
    void isActiveChanged(bool active);
    void liveTextChanged(const QString &text);

private:
    class EscapeFilter;

    uint64_t renewGeneration();
    bool isCurrent(uint64_t generation) const { return generation == m_generation; }
    void setActive(bool active);
    void setLiveText(const QString &text);
    void setChatDictating(bool dictating);
    void showListening(const QString &bubble);
    void reportStartFailure(const QString &message);
    void handleUpdate(const QString &finalized, const QString &volatileText);
    void deliver(const QString &text, DictationInsertMode mode);
    void installEscapeMonitors();
    void finishControls();

    CompanionState &m_companion;
    const std::shared_ptr<OndrixEngine> m_engineRef;
    Dependencies m_dependencies;
    QPointer<ChatModel> m_chat;
    std::function<void(const QString &)> m_onError;

    bool m_isActive = false;
    QString m_liveText;
    std::shared_ptr<DictationEngine> m_engine;
    Target m_target = Target::frontmostApp;
    uint64_t m_generation = 0;
    // Stops the clean-up request of the current dictation.
    std::stop_source m_cleanUpStop;

    // The Escape monitors, installed while a dictation can be discarded.
    std::unique_ptr<EscapeFilter> m_localEscapeMonitor;
    std::unique_ptr<KeyPressMonitor> m_keyMonitor;
    bool m_globalEscapeMonitorInstalled = false;
};

} // namespace ondrix
