#include "OndrixApp/Models/Dictation/DictationController.h"

#include "OndrixApp/Models/Chat/ChatModel.h"
#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Models/Dictation/AnalyzerDictationEngine.h"
#include "OndrixApp/Models/Dictation/AnalyzerJoin.h"
#include "OndrixApp/Models/Dictation/DictationError.h"
#include "OndrixApp/Models/Dictation/LegacyDictationEngine.h"
#include "OndrixApp/Services/Permissions.h"
#include "OndrixApp/Services/TextInserter.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixCore/Anthropic/MessagesRequest.h"
#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/OndrixEngine.h"
#include "OndrixCore/Storage/AppSettings.h"
#include "Platform/X11/X11RawKeyMonitor.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>

namespace ondrix {

namespace {

const QString kStartingMicrophone = QStringLiteral("Starting microphone\u2026");
const QString kListeningPrompt =
    QStringLiteral("Listening\u2026 press the dictation shortcut again to finish");
const QString kListening = QStringLiteral("Listening\u2026");
const QString kFinishing = QStringLiteral("Finishing\u2026");
const QString kNothingHeard = QStringLiteral("Didn't catch anything");
const QString kCopied = QStringLiteral("Copied to clipboard");
const QString kCopiedNeedsAccessibility =
    QStringLiteral("Copied \u2014 auto-insert needs the X server's XTEST extension");

constexpr double kErrorSeconds = 6;
constexpr double kNothingHeardSeconds = 2;
constexpr double kChatDoneSeconds = 1;
constexpr double kInsertedSeconds = 2;
constexpr double kCopiedSeconds = 4;

constexpr int64_t kCleanUpMaxTokens = 4000;
constexpr const char *kCleanUpPrompt =
    "You clean up dictated text. Fix punctuation, capitalisation and obvious transcription "
    "errors, remove filler words (um, uh, like) and apply spoken self-corrections. Keep the "
    "speaker's wording and language. Output only the cleaned text, nothing else.";

QString trimmed(const QString &text)
{
    return QString::fromStdString(trimmingWhitespaceAndNewlines(text.toStdString()));
}

// The live text as the bubble shows it: all of it, or an ellipsis and its end.
QString bubbleText(const QString &text)
{
    if (text.isEmpty())
        return kListening;
    const std::string utf8 = text.toStdString();
    if (graphemeCount(utf8) <= DictationController::kBubbleCharacters)
        return text;
    return QStringLiteral("\u2026") +
           QString::fromStdString(graphemeSuffix(utf8, DictationController::kBubbleCharacters));
}

// The words of a text as the bubble counts them: pieces between space characters.
qsizetype wordCount(const QString &text)
{
    return text.split(u' ', Qt::SkipEmptyParts).size();
}

QCoro::Task<bool> microphoneAvailable()
{
    // Asking the sound server is a round trip to it: off the GUI thread. It holds nothing of its
    // caller's, so the application is its owner.
    QCoro::Task<bool> asking = onWorkerThread(QCoreApplication::instance(),
                                              [] { return Permissions::grants().microphone(); });
    const bool granted = co_await asking;
    co_return granted;
}

// The model's clean-up of `text`, or `text` itself when the request fails, is refused or brings
// nothing back. Holds only what it is given; the request is stopped when `owner` goes.
QCoro::Task<QString> cleanUp(QObject *owner, std::shared_ptr<OndrixEngine> engine, QString text,
                             std::string model, std::stop_token stop)
{
    MessagesRequest request;
    request.model = std::move(model);
    request.maxTokens = kCleanUpMaxTokens;
    request.system = kCleanUpPrompt;
    request.messages = {MessageParam{Role::user, {ContentBlock::text(text.toStdString())}}};
    request.effort = Effort::low;
    request.useFallbacks = true;
    request.stream = true;
    // The request waits on the network: a worker runs it. No failure comes back as an exception.
    QCoro::Task<std::optional<std::string>> asking = onWorkerThread(
        owner,
        [engine, request = std::move(request)](std::stop_token stop) {
            try {
                const AssembledMessage reply = engine->client()->complete(request, stop, {});
                if (reply.stopReason == "refusal")
                    return std::optional<std::string>();
                std::string joined;
                for (const ContentBlock &block : reply.content) {
                    if (const std::optional<std::string> piece = block.textValue())
                        joined += *piece;
                }
                return std::optional<std::string>(trimmingWhitespaceAndNewlines(joined));
            } catch (...) {
                return std::optional<std::string>();
            }
        },
        std::move(stop));
    const std::optional<std::string> cleaned = co_await asking;
    if (!cleaned || cleaned->empty())
        co_return text;
    co_return QString::fromStdString(*cleaned);
}

QCoro::Task<bool> askedWithoutThrowing(std::function<QCoro::Task<bool>()> ask)
{
    try {
        QCoro::Task<bool> asking = ask();
        const bool answer = co_await asking;
        co_return answer;
    } catch (...) {
        co_return false;
    }
}

} // namespace

// Escape addressed to this application: discards the dictation and goes no further. Its
// shortcut check is taken too, so no Escape shortcut of a window (closing the panel) fires
// instead of the key press arriving here.
class DictationController::EscapeFilter final : public QObject
{
public:
    explicit EscapeFilter(std::function<void()> onEscape) : m_onEscape(std::move(onEscape))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~EscapeFilter() override
    {
        if (QCoreApplication *application = QCoreApplication::instance())
            application->removeEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Escape)
            return false;
        key->accept();
        if (event->type() == QEvent::KeyPress)
            m_onEscape();
        return true;
    }

private:
    std::function<void()> m_onEscape;
};

DictationController::Dependencies DictationController::Dependencies::system()
{
    Dependencies dependencies;
    dependencies.requestMicrophone = &microphoneAvailable;
    dependencies.makeEngine = []() -> std::shared_ptr<DictationEngine> {
        if (kSpeechAnalyzerAvailable)
            return AnalyzerDictationEngine::create();
        return LegacyDictationEngine::create();
    };
    dependencies.insertText = [](const QString &text, bool restoreClipboard) {
        return TextInserter::insert(text, restoreClipboard);
    };
    dependencies.isTrustedForAccessibility = [] { return Permissions::grants().accessibility(); };
    dependencies.makeKeyMonitor = [] { return std::make_unique<X11RawKeyMonitor>(); };
    return dependencies;
}

DictationController::DictationController(CompanionState &companion,
                                         std::shared_ptr<OndrixEngine> engine, QObject *parent)
    : DictationController(companion, std::move(engine), Dependencies::system(), parent)
{}

DictationController::DictationController(CompanionState &companion,
                                         std::shared_ptr<OndrixEngine> engine,
                                         Dependencies dependencies, QObject *parent)
    : QObject(parent), m_companion(companion), m_engineRef(std::move(engine)),
      m_dependencies(std::move(dependencies))
{
    const QPointer<DictationController> self(this);
    m_companion.setCancelDictation([self] {
        if (self)
            self->cancel();
    });
}

DictationController::~DictationController()
{
    // The monitor's thread posts to this object: it ends before the object does.
    if (m_keyMonitor)
        m_keyMonitor->stop();
    m_localEscapeMonitor.reset();
    m_cleanUpStop.request_stop();
    if (const std::shared_ptr<DictationEngine> engine = std::exchange(m_engine, nullptr))
        engine->cancel();
}

void DictationController::setChat(ChatModel *chat)
{
    ONDRIX_ASSERT_GUI_THREAD();
    m_chat = chat;
}

ChatModel *DictationController::chat() const
{
    ONDRIX_ASSERT_GUI_THREAD();
    return m_chat;
}

uint64_t DictationController::renewGeneration()
{
    return ++m_generation;
}

void DictationController::setActive(bool active)
{
    if (active == m_isActive)
        return;
    m_isActive = active;
    emit isActiveChanged(m_isActive);
}

void DictationController::setLiveText(const QString &text)
{
    if (text == m_liveText)
        return;
    m_liveText = text;
    emit liveTextChanged(m_liveText);
}

void DictationController::setChatDictating(bool dictating)
{
    if (m_chat)
        m_chat->setDictating(dictating);
}

void DictationController::showListening(const QString &bubble)
{
    // Set directly: listening stays until the dictation moves on, whatever reset was pending.
    m_companion.clearWork().cancel();
    m_companion.setMode(CompanionMode::listening());
    m_companion.setBubble(bubble);
}

void DictationController::toggle(Target target)
{
    ONDRIX_ASSERT_GUI_THREAD();
    // The coroutines run on by themselves; their tasks are not awaited.
    if (m_isActive)
        stop();
    else
        start(target);
}

QCoro::Task<> DictationController::start(Target target)
{
    ONDRIX_ASSERT_GUI_THREAD();
    if (m_isActive || m_companion.canCancelDictation())
        co_return; // the previous dictation is still finishing
    const QPointer<DictationController> self(this);
    const uint64_t generation = renewGeneration();
    m_cleanUpStop = std::stop_source();

    setActive(true);
    m_companion.setCanCancelDictation(true);
    installEscapeMonitors();
    showListening(kStartingMicrophone);
    m_target = target;

    QCoro::Task<bool> asking = askedWithoutThrowing(m_dependencies.requestMicrophone);
    const bool granted = co_await asking;
    if (!self || !isCurrent(generation))
        co_return;
    if (!granted) {
        const QString message =
            QString::fromStdString(DictationError::microphoneDenied().description());
        cancel();
        reportStartFailure(message);
        co_return;
    }

    const std::shared_ptr<DictationEngine> engine = m_dependencies.makeEngine();
    m_engine = engine;
    setActive(true);
    setChatDictating(target == Target::chat);
    setLiveText(QString());
    showListening(kListeningPrompt);

    const QString locale =
        QString::fromStdString(m_engineRef->settings()->current().dictationLocale);

    auto onUpdate = [self, generation](const QString &finalized, const QString &volatileText) {
        if (!self || !self->m_isActive || !self->isCurrent(generation))
            return;
        self->handleUpdate(finalized, volatileText);
    };
    // Not tied to isActive: the last levels of a finishing dictation still show.
    auto onLevel = [self, generation](float level) {
        if (!self || !self->isCurrent(generation))
            return;
        self->m_companion.setLevel(level);
    };

    std::optional<QString> failure;
    try {
        QCoro::Task<> starting = engine->start(locale, onUpdate, onLevel);
        co_await starting;
    } catch (...) {
        failure = QString::fromStdString(describeCurrentException("Dictation failed to start."));
    }
    // A start that no longer belongs to the dictation in progress closes its engine without a
    // word: cancelled meanwhile (a new generation), or stopped meanwhile. A second press of the
    // shortcut while the engine was still starting ran stop(), which stopped an engine that was
    // not listening yet; whatever the start opened after that would stay open with no owner.
    if (!self) {
        engine->cancel();
        co_return;
    }
    const bool stale = !isCurrent(generation) || !m_isActive || m_engine != engine;
    if (!failure) {
        if (stale)
            engine->cancel();
        co_return;
    }
    engine->cancel();
    if (stale)
        co_return;
    cancel();
    reportStartFailure(*failure);
}

void DictationController::reportStartFailure(const QString &message)
{
    m_companion.show(CompanionMode::error(), message, kErrorSeconds);
    if (m_onError)
        m_onError(message);
}

void DictationController::handleUpdate(const QString &finalized, const QString &volatileText)
{
    const QString text = AnalyzerJoin::join(finalized, volatileText);
    setLiveText(text);
    m_companion.setBubble(bubbleText(text));
    if (m_target == Target::chat && m_chat)
        m_chat->setInput(text);
}

QCoro::Task<> DictationController::stop()
{
    ONDRIX_ASSERT_GUI_THREAD();
    if (!m_isActive || !m_engine)
        co_return; // still opening the microphone
    const QPointer<DictationController> self(this);
    const uint64_t generation = m_generation;
    setActive(false);
    // Set directly, and the Cancel button stays: the dictation can be discarded until the end.
    m_companion.clearWork().cancel();
    m_companion.setMode(CompanionMode::thinking());
    m_companion.setBubble(kFinishing);

    const std::shared_ptr<DictationEngine> engine = m_engine;
    QString heard;
    try {
        QCoro::Task<QString> stopping = engine->stop();
        heard = co_await stopping;
    } catch (...) {
        heard.clear(); // an engine that cannot settle has heard nothing usable
    }
    if (!self || !isCurrent(generation))
        co_return; // cancelled while finishing
    const QString text = trimmed(heard);
    m_engine.reset();
    m_companion.setLevel(0);
    setChatDictating(false);

    if (text.isEmpty()) {
        finishControls();
        m_companion.show(CompanionMode::idle(), kNothingHeard, kNothingHeardSeconds);
        co_return;
    }

    const AppSettings settings = m_engineRef->settings()->current();
    QString finalText = text;
    if (settings.dictationCleanup) {
        // The key lives in the keyring, which may wait on the desktop: off the GUI thread.
        const std::shared_ptr<OndrixEngine> engineRef = m_engineRef;
        QCoro::Task<bool> checking = onWorkerThread(this, [engineRef] {
            try {
                return engineRef->hasAnthropicKey();
            } catch (...) {
                return false;
            }
        });
        const bool hasKey = co_await checking;
        if (!isCurrent(generation))
            co_return;
        if (hasKey) {
            QCoro::Task<QString> cleaning =
                cleanUp(this, engineRef, text, settings.model, m_cleanUpStop.get_token());
            finalText = co_await cleaning;
        }
    }
    if (!isCurrent(generation))
        co_return;
    finishControls();
    deliver(finalText, settings.dictationInsertMode);
}

void DictationController::deliver(const QString &text, DictationInsertMode mode)
{
    if (m_target == Target::chat) {
        if (m_chat)
            m_chat->setInput(text);
        m_companion.show(CompanionMode::done(), QString(), kChatDoneSeconds);
        return;
    }
    if (mode == DictationInsertMode::paste && m_dependencies.insertText(text, true)) {
        m_companion.show(CompanionMode::done(),
                         QStringLiteral("Inserted %1 words").arg(wordCount(text)),
                         kInsertedSeconds);
        return;
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear(QClipboard::Clipboard);
    clipboard->setText(text, QClipboard::Clipboard);
    m_companion.show(CompanionMode::done(),
                     m_dependencies.isTrustedForAccessibility() ? kCopied
                                                                : kCopiedNeedsAccessibility,
                     kCopiedSeconds);
}

void DictationController::cancel()
{
    ONDRIX_ASSERT_GUI_THREAD();
    renewGeneration();
    m_cleanUpStop.request_stop();
    if (const std::shared_ptr<DictationEngine> engine = std::exchange(m_engine, nullptr))
        engine->cancel();
    setActive(false);
    setChatDictating(false);
    setLiveText(QString());
    m_companion.setLevel(0);
    finishControls();
    m_companion.clearWork().cancel();
    m_companion.setMode(CompanionMode::idle());
    m_companion.setBubble(QString());
}

void DictationController::installEscapeMonitors()
{
    const QPointer<DictationController> self(this);
    const uint64_t generation = m_generation;
    m_localEscapeMonitor = std::make_unique<EscapeFilter>([self] {
        if (self)
            self->cancel();
    });

    if (!m_keyMonitor && m_dependencies.makeKeyMonitor)
        m_keyMonitor = m_dependencies.makeKeyMonitor();
    if (!m_keyMonitor)
        return;
    m_keyMonitor->stop();
    // The monitor sees Escape pressed in this application too, after the filter above has
    // already discarded the dictation: the generation keeps that second report, or one that
    // arrives after a newer dictation began, from discarding anything else.
    m_globalEscapeMonitorInstalled = m_keyMonitor->start([self, generation](uint16_t keyCode) {
        if (keyCode != kEscapeKeyCode)
            return;
        postToGuiThread(QCoreApplication::instance(), [self, generation] {
            if (self && self->isCurrent(generation))
                self->cancel();
        });
    });
}

void DictationController::finishControls()
{
    m_companion.setCanCancelDictation(false);
    m_localEscapeMonitor.reset();
    if (m_globalEscapeMonitorInstalled && m_keyMonitor)
        m_keyMonitor->stop();
    m_globalEscapeMonitorInstalled = false;
}

} // namespace ondrix
