/*
 * Builds the panel's top row and ties it to the chat model. The constructor lays the widgets out
 * from left to right, lets the spinner follow the model's running state and connects the icon
 * buttons: a new conversation goes straight to the model, while the others are passed on as
 * signals. setModels sets the model button's text and its menu together. A choice in the menu only
 * goes out as a signal, so the shown selection stays until setModels is called again.
 */
#include "OndrixApp/Views/Chat/AskHeader.h"

#include "OndrixApp/Models/Chat/ChatModel.h"
#include "OndrixApp/Views/Chat/ActivitySpinner.h"
#include "OndrixApp/Views/Chat/ModelMenu.h"
#include "OndrixApp/Views/Chat/PanelStyle.h"
#include "OndrixApp/Views/HelpTip.h"
#include "OndrixApp/Views/Menus/MainMenu.h"
#include "OndrixApp/Views/Symbol.h"
#include "OndrixCore/Storage/OwnShortcuts.h"
#include "Platform/X11/HotkeyText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRadialGradient>
#include <QToolButton>

namespace ondrix {

namespace {

using namespace panelstyle;

constexpr int kOrbSize = 12;
constexpr int kIconButtonSize = 22;
constexpr int kIconSize = 12;

// The small orb before the title: white at its top-left corner, fading to violet.
class HeaderOrb final : public QWidget
{
public:
    explicit HeaderOrb(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(kOrbSize, kOrbSize);
        setObjectName(QStringLiteral("orb"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The gradient starts at the widget's corner, not at the circle's centre: the centre lies
        // about 8.5 from it, so 85% of the way to violet, and beyond 10 the violet stays constant.
        QRadialGradient gradient(QPointF(0, 0), 10);
        gradient.setColorAt(0, Qt::white);
        gradient.setColorAt(1, QColor::fromRgbF(0.55f, 0.47f, 1.0f));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(QRectF(rect()));
    }
};

} // namespace

AskHeader::AskHeader(ChatModel &chat, QWidget *parent)
    : QWidget(parent), m_chat(chat), m_modelButton(new QToolButton(this)),
      m_modelMenu(new QMenu(this)),
      m_spinner(new ActivitySpinner(ActivitySpinner::Size::small, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 9, 12, 9);
    row->setSpacing(8);

    row->addWidget(new HeaderOrb(this), 0, Qt::AlignVCenter);
    auto *title = new QLabel(QStringLiteral("Ondrix"), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(systemFont(13, QFont::DemiBold));
    row->addWidget(title, 0, Qt::AlignVCenter);

    m_modelButton->setObjectName(QStringLiteral("modelButton"));
    m_modelButton->setAutoRaise(true);
    // A press opens the menu at once, so the button needs no clicked handler.
    m_modelButton->setPopupMode(QToolButton::InstantPopup);
    m_modelButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_modelButton->setFont(systemFont(11));
    setTextColour(*m_modelButton, secondary(palette()));
    // Its whole name, always: the row never squeezes it.
    m_modelButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // setMenu does not take ownership; the menu is freed as a child of the header.
    m_modelButton->setMenu(m_modelMenu);
    row->addWidget(m_modelButton, 0, Qt::AlignVCenter);

    row->addStretch(1);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    // The signal reports only later changes, so a header made during a run needs the state set
    // here.
    m_spinner->setVisible(m_chat.isRunning());
    connect(&m_chat, &ChatModel::isRunningChanged, m_spinner, &QWidget::setVisible);

    // The order of the calls is the order on screen, as each one appends to the row. The lambda
    // captures locals by reference and must not outlive the constructor.
    const auto addButton = [&](const char *objectName, const QString &symbol, const QString &help) {
        QToolButton *button = iconButton(objectName, symbol, help);
        row->addWidget(button);
        return button;
    };
    connect(addButton(kHomeButton, QStringLiteral("questionmark.circle"),
                      QStringLiteral("What can Ondrix do? (opens Ondrix Home)")),
            &QToolButton::clicked, this, &AskHeader::showHomeRequested);
    // ⌘N on the Mac: Ctrl+N here. It works while the panel is key, a request running or not.
    const HotkeySpec newConversationKeys = ownShortcutKeys(OwnAction::newConversation);
    // Tool tip and shortcut come from the same key spec, so the text cannot name other keys than
    // the shortcut uses.
    QToolButton *newConversation =
        addButton(kNewConversationButton, QStringLiteral("square.and.pencil"),
                  QStringLiteral("New conversation (%1)")
                      .arg(QString::fromStdString(hotkeyText(newConversationKeys))));
    newConversation->setShortcut(QKeySequence(keyCombinationOf(newConversationKeys)));
    connect(newConversation, &QToolButton::clicked, this, [this] { m_chat.newConversation(); });
    connect(
        addButton(kTasksButton, QStringLiteral("checklist"), QStringLiteral("Background tasks")),
        &QToolButton::clicked, this, &AskHeader::showTasksRequested);
    connect(addButton(kAutomationsButton, QStringLiteral("bolt"), QStringLiteral("Automations")),
            &QToolButton::clicked, this, &AskHeader::showAutomationsRequested);
    connect(addButton(kSettingsButton, QStringLiteral("gearshape"), QStringLiteral("Settings")),
            &QToolButton::clicked, this, &AskHeader::showSettingsRequested);
    connect(addButton(kCloseButton, QStringLiteral("xmark"), QStringLiteral("Close (Esc)")),
            &QToolButton::clicked, this, &AskHeader::closeRequested);

    // Gives the button its text and fills the menu for the time before the host supplies its
    // models.
    setModels({}, {});
}

AskHeader::~AskHeader() = default;

QToolButton *AskHeader::iconButton(const char *objectName, const QString &symbol,
                                   const QString &help)
{
    auto *button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAutoRaise(true);
    button->setIcon(Symbol::icon(symbol, withAlpha(palette().color(QPalette::WindowText), 0.75)));
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setFixedSize(kIconButtonSize, kIconButtonSize);
    setHelpTip(*button, help);
    // A click leaves the keyboard focus where it was, so typing can go on.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void AskHeader::setModels(const std::vector<ModelInfo> &models, const std::string &selectedID)
{
    // Qt reads an ampersand in button text as a mnemonic mark, hence mnemonicFree. The selected
    // model need not be in the list: the label is made from the id alone.
    m_modelButton->setText(mnemonicFree(QString::fromStdString(ModelMenu::label(selectedID))));
    ModelMenu::fill(*m_modelMenu, ModelMenu::entries(models, selectedID),
                    [this](const std::string &id) { emit modelChosen(id); });
}

} // namespace ondrix
