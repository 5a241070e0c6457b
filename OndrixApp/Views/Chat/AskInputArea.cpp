/*
 * Joins the message box and its action buttons to the chat model, which holds the state. User
 * actions call the model or go out as signals, and the model's change signals come back to slots
 * that refresh texts, icons, visibility and enabled state. Text travels both ways, so a comparison
 * and a flag keep the two directions from feeding each other. The constructor makes the
 * connections first and then runs the refresh slots once, which brings a new area in line with a
 * model already in use.
 */
#include "OndrixApp/Views/Chat/AskInputArea.h"

#include "OndrixApp/Models/Chat/ChatModel.h"
#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Views/Chat/MessageBox.h"
#include "OndrixApp/Views/Chat/PanelStyle.h"
#include "OndrixApp/Views/HelpTip.h"
#include "OndrixApp/Views/Menus/MainMenu.h"
#include "OndrixApp/Views/Symbol.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Storage/OwnShortcuts.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QMimeData>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>
#include <string>

namespace ondrix {

namespace {

using namespace panelstyle;

constexpr int kRoundButtonSize = 20;
constexpr int kActionFontSize = 11;

QToolButton *roundButton(const char *objectName, const QString &symbol, const QString &help,
                         QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAutoRaise(true);
    button->setIcon(Symbol::icon(symbol, accent(parent->palette())));
    button->setIconSize(QSize(kRoundButtonSize, kRoundButtonSize));
    setHelpTip(*button, help);
    // Keeps the cursor in the message box when the button is pressed.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

AskInputArea::AskInputArea(ChatModel &chat, QWidget *parent)
    : QWidget(parent), m_chat(chat), m_box(new MessageBox(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);

    // Row 1: the message box and its send or stop button, aligned at the bottom.
    auto *boxRow = new QHBoxLayout;
    boxRow->setSpacing(8);
    m_box->setObjectName(QStringLiteral("messageBox"));
    boxRow->addWidget(m_box, 1, Qt::AlignBottom);
    // Stop and Send share one place in the row; runStateChanged shows one and hides the other.
    m_stop =
        roundButton(kStopButton, QStringLiteral("stop.circle.fill"), QStringLiteral("Stop"), this);
    // ⌘. on the Mac: Ctrl+. here. The button, and its shortcut, exist only while a request runs.
    m_stop->setShortcut(QKeySequence(keyCombinationOf(ownShortcutKeys(OwnAction::stop))));
    boxRow->addWidget(m_stop, 0, Qt::AlignBottom);
    m_send = roundButton(kSendButton, QStringLiteral("arrow.up.circle.fill"),
                         QStringLiteral("Send (Return)"), this);
    boxRow->addWidget(m_send, 0, Qt::AlignBottom);
    column->addLayout(boxRow);

    // Row 2: the actions.
    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    m_screen = actionButton(kScreenButton, QStringLiteral("Screen"), QStringLiteral("eye"),
                            QStringLiteral("Include a screenshot of your screen with the next "
                                           "message"));
    m_screen->setCheckable(true);
    actions->addWidget(m_screen);
    m_dictate = actionButton(kDictateButton, QStringLiteral("Dictate"), QStringLiteral("mic"),
                             QStringLiteral("Dictate into the message box"));
    actions->addWidget(m_dictate);
    actions->addStretch(1);
    m_copy =
        actionButton(kCopyButton, QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), QString());
    actions->addWidget(m_copy);
    m_insert = actionButton(kInsertButton, QStringLiteral("Insert"), QStringLiteral("text.insert"),
                            QStringLiteral("Paste the answer into the app you were using"));
    actions->addWidget(m_insert);
    m_background = actionButton(kBackgroundButton, QStringLiteral("Background"),
                                QStringLiteral("arrow.down.right.circle"),
                                QStringLiteral("Run this request as a background task"));
    actions->addWidget(m_background);
    column->addLayout(actions);

    connect(m_box, &MessageBox::submitted, this, &AskInputArea::send);
    connect(m_send, &QToolButton::clicked, this, &AskInputArea::send);
    connect(m_stop, &QToolButton::clicked, this, [this] { m_chat.stop(); });
    // toggled also fires when the model sets the button, so the icon follows both ways. The loop
    // ends there: the model's signal sets the state the button already has, and setChecked then
    // emits nothing.
    connect(m_screen, &QToolButton::toggled, this, [this](bool on) {
        m_chat.setAttachScreen(on);
        m_screen->setIcon(Symbol::icon(on ? QStringLiteral("eye.fill") : QStringLiteral("eye"),
                                       palette().color(QPalette::ButtonText)));
    });
    connect(m_dictate, &QToolButton::clicked, this, &AskInputArea::dictationRequested);
    connect(m_copy, &QToolButton::clicked, this, &AskInputArea::copyAnswer);
    connect(m_insert, &QToolButton::clicked, this, [this] {
        if (const std::optional<std::string> answer = m_chat.lastAnswer())
            emit insertRequested(QString::fromStdString(*answer));
    });
    connect(m_background, &QToolButton::clicked, this, [this] { m_chat.sendToBackground(); });

    // The box and the chat model's input follow each other.
    connect(m_box, &QPlainTextEdit::textChanged, this, [this] {
        // Skips the changes that inputChanged itself makes in the box, so just edits from
        // elsewhere, such as typing, reach the model.
        if (!m_updatingBox)
            m_chat.setInput(m_box->toPlainText());
    });
    connect(&m_chat, &ChatModel::inputChanged, this, &AskInputArea::inputChanged);
    connect(&m_chat, &ChatModel::isRunningChanged, this, &AskInputArea::runStateChanged);
    connect(&m_chat, &ChatModel::isDictatingChanged, this, &AskInputArea::dictatingChanged);
    connect(&m_chat, &ChatModel::attachScreenChanged, m_screen, &QToolButton::setChecked);
    connect(&m_chat, &ChatModel::itemsChanged, this, &AskInputArea::answerChanged);
    connect(&m_chat, &ChatModel::itemChanged, this, &AskInputArea::answerChanged);

    // Turned on, the toggle's own handler shows the filled eye; off, the button has the open one.
    m_screen->setChecked(m_chat.attachScreen());
    // The signals report later changes only, hence one run of each slot here. runStateChanged also
    // refreshes Copy and Insert through answerChanged.
    inputChanged();
    dictatingChanged();
    runStateChanged();
}

AskInputArea::~AskInputArea() = default;

QToolButton *AskInputArea::actionButton(const char *objectName, const QString &title,
                                        const QString &symbol, const QString &help)
{
    auto *button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setText(title);
    button->setIcon(Symbol::icon(symbol, palette().color(QPalette::ButtonText)));
    button->setIconSize(QSize(12, 12));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setFont(systemFont(kActionFontSize));
    button->setToolTip(help);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void AskInputArea::send()
{
    // The box's submit signal comes here too, past the disabled state of the Send button, so the
    // condition is checked again.
    if (!m_chat.canSend())
        return;
    // Has to run before the toggle is cleared, or the message would go out with the screenshot
    // already switched off.
    m_chat.send();
    // The next message goes without a screenshot unless the user turns the toggle on again.
    m_chat.setAttachScreen(false);
}

// Also runs for text just typed into the box. Then both texts are equal and the box is left alone;
// rewriting it would move the cursor and drop the undo history at each key.
void AskInputArea::inputChanged()
{
    const QString &input = m_chat.input();
    if (m_box->toPlainText() != input) {
        // setPlainText emits textChanged before it returns, so the flag must be up around it. It
        // also puts the cursor at the start, hence the move to the end.
        m_updatingBox = true;
        m_box->setPlainText(input);
        m_box->moveCursor(QTextCursor::End);
        m_updatingBox = false;
    }
    // Send follows the model's judgement, Background the text alone: two spaces leave it disabled,
    // a single line break enables it.
    m_send->setEnabled(m_chat.canSend());
    // Line breaks count as content here.
    m_background->setEnabled(!trimmingSpacesAndTabs(input.toStdString()).empty());
}

void AskInputArea::runStateChanged()
{
    const bool running = m_chat.isRunning();
    m_stop->setVisible(running);
    m_send->setVisible(!running);
    // The input can stay the same when a run starts or ends, and inputChanged would then not
    // refresh this.
    m_send->setEnabled(m_chat.canSend());
    answerChanged();
}

// Dictate emits the same signal whether dictation is on or off; just its text and icon change
// here, so the receiver has to tell start from stop.
void AskInputArea::dictatingChanged()
{
    const bool dictating = m_chat.isDictating();
    // The accessible name below copies this text, so the prompt has to be set first.
    m_box->setPlaceholderText(
        dictating ? QStringLiteral("Listening\u2026")
                  : QStringLiteral("Ask anything, or tell Ondrix what to do\u2026"));
    // The box has no label of its own: its prompt is its name for assistive tools.
    m_box->setAccessibleName(m_box->placeholderText());
    m_dictate->setText(dictating ? QStringLiteral("Stop") : QStringLiteral("Dictate"));
    m_dictate->setIcon(Symbol::icon(dictating ? QStringLiteral("mic.fill") : QStringLiteral("mic"),
                                    palette().color(QPalette::ButtonText)));
}

// Copy and Insert appear together or not at all. The running check stands first so that && skips
// lastAnswer() during a run.
void AskInputArea::answerChanged()
{
    // While a turn runs (a streamed delta changes the answer 200 times a second) there is
    // nothing to offer, and the answer is not copied to find that out.
    const bool offer = !m_chat.isRunning() && m_chat.lastAnswer().has_value();
    m_copy->setVisible(offer);
    m_insert->setVisible(offer);
}

void AskInputArea::copyAnswer()
{
    // Fetched again at the click; with no answer the clipboard and the companion stay as they are.
    const std::optional<std::string> answer = m_chat.lastAnswer();
    if (!answer)
        return;
    // The answer alone, as plain text: whatever the clipboard held goes.
    auto *data = new QMimeData;
    data->setText(QString::fromStdString(*answer));
    // The clipboard takes ownership of the data, so it must not be deleted here.
    QApplication::clipboard()->setMimeData(data);
    m_chat.companion().show(CompanionMode::done(), QStringLiteral("Copied"), kCopiedSeconds);
}

} // namespace ondrix
