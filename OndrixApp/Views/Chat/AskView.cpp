#include "OndrixApp/Views/Chat/AskView.h"

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/Chat/ChatModel.h"
#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixApp/Services/Permissions.h"
#include "OndrixApp/Views/Cards/ApprovalCard.h"
#include "OndrixApp/Views/Chat/AskHeader.h"
#include "OndrixApp/Views/Chat/AskInputArea.h"
#include "OndrixApp/Views/Chat/MessageBox.h"
#include "OndrixApp/Views/Chat/MessageList.h"
#include "OndrixApp/Views/Chat/PanelStyle.h"
#include "OndrixApp/Views/Chat/VisualEffectBackground.h"
#include "OndrixApp/Views/Symbol.h"
#include "OndrixCore/Foundation/Text.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace ondrix {

namespace {

using namespace panelstyle;

constexpr int kSuggestionIconWidth = 16;

// One example request: its symbol, its text and a spacer, the whole row a button that lights up
// under the pointer.
class SuggestionButton final : public QAbstractButton
{
public:
    SuggestionButton(const QString &symbol, const QString &text, QWidget *parent)
        : QAbstractButton(parent), m_icon(Symbol::icon(symbol, secondary(parent->palette())))
    {
        setText(text);
        setFont(systemFont(12));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics = fontMetrics();
        return {kPadX + kSuggestionIconWidth + kGap + metrics.horizontalAdvance(text()) + kPadX,
                kPadY + std::max(metrics.height(), kSuggestionIconWidth) + kPadY};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(
                withAlpha(palette().color(QPalette::WindowText), isDown() ? 0.1 : 0.05));
            painter.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        const int middle = height() / 2;
        m_icon.paint(&painter, QRect(kPadX, middle - kSuggestionIconWidth / 2, kSuggestionIconWidth,
                                     kSuggestionIconWidth));
        const int x = kPadX + kSuggestionIconWidth + kGap;
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRect(x, 0, width() - x - kPadX, height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         fontMetrics().elidedText(text(), Qt::ElideRight, width() - x - kPadX));
    }

private:
    static constexpr int kPadX = 8;
    static constexpr int kPadY = 4;
    static constexpr int kGap = 8;
    QIcon m_icon;
};

QPushButton *smallButton(const char *objectName, const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(mnemonicFree(title), parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setFont(systemFont(11));
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// A thin line under the header, at half strength.
class Divider final : public QWidget
{
public:
    explicit Divider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), withAlpha(palette().color(QPalette::WindowText), 0.15 * 0.5));
    }
};

// A region below the message box that gives way at the panel's smallest: as high as its content
// asks, but it may be lower, and then the content is cut at its bottom rather than squeezed (a
// squeezed layout overlaps its rows and, above it, flattens the message box).
class GivingWay final : public QWidget
{
public:
    GivingWay(const char *objectName, QWidget *content, QWidget *parent)
        : QWidget(parent), m_content(content)
    {
        setObjectName(QString::fromLatin1(objectName));
        content->setParent(this);
        QSizePolicy policy = content->sizePolicy();
        policy.setHeightForWidth(false);
        setSizePolicy(policy);
    }

    // Once laid out, the height its content needs at the width it has. It reports no height for
    // width itself: a layout never gives a region that does less than that height.
    QSize sizeHint() const override
    {
        const QSize hint = m_content->sizeHint();
        if (!testAttribute(Qt::WA_Resized) || !m_content->hasHeightForWidth())
            return hint;
        return {hint.width(), m_content->heightForWidth(width())};
    }
    QSize minimumSizeHint() const override { return {m_content->minimumSizeHint().width(), 0}; }

protected:
    bool event(QEvent *event) override
    {
        // The content asks for another size: so does the region.
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place();
        }
        return QWidget::event(event);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        // Another width can need another height.
        if (event->size().width() != event->oldSize().width() && m_content->hasHeightForWidth())
            updateGeometry();
        place();
    }

private:
    void place()
    {
        const int needed = m_content->hasHeightForWidth() ? m_content->heightForWidth(width())
                                                          : m_content->sizeHint().height();
        m_content->setGeometry(0, 0, width(), std::max(height(), needed));
    }

    QWidget *m_content;
};

} // namespace

const std::vector<AskView::SuggestionGroup> &AskView::suggestionGroups()
{
    static const std::vector<SuggestionGroup> groups = {
        {"Ask",
         {{"magnifyingglass", "Research the best flights from London to NYC next Friday", false},
          {"eye", "What am I looking at?", true}}},
        {"Do it for me",
         {{"play.rectangle", "Play lo-fi music on YouTube", false},
          {"map", "Walking directions to the nearest coffee shop in Google Maps", false}}},
        {"Work",
         {{"envelope", "What's my latest email?", false},
          {"chevron.left.forwardslash.chevron.right", "Build me a simple to-do list website",
           false}}},
    };
    return groups;
}

AskView::AskView(AppModel &app, ChatModel &chat, ApprovalCenter &approvals, QWidget *parent)
    : QWidget(parent), m_app(app), m_chat(chat), m_approvals(approvals),
      m_transcriptEmpty(chat.items().empty()),
      m_openLink([](const QUrl &url) { QDesktopServices::openUrl(url); }),
      m_background(new VisualEffectBackground(VisualEffectMaterial::popover, this)),
      m_header(new AskHeader(chat, m_background)), m_divider(new Divider(m_background)),
      m_messages(new MessageList(
          chat, [this](const FixIt &fix) { runFix(fix); }, m_background)),
      m_setupPrompt(makeSetupPrompt()), m_approvalsRegion(new QWidget(m_background)),
      m_approvalsStack(new QVBoxLayout(m_approvalsRegion)),
      m_inputArea(new AskInputArea(chat, m_background)), m_suggestions(makeSuggestionRow())
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The regions lie on the backdrop. The transcript draws the backdrop under itself, so that
    // what streams into it repaints neither the backdrop nor the regions around it.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_background);
    m_messages->setBackdrop(m_background);

    // At the panel's smallest the transcript gives way first: the header and the input area
    // keep the heights their controls need, and the transcript takes what is left, none at all
    // if need be.
    m_header->setSizePolicy(m_header->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    m_inputArea->setSizePolicy(m_inputArea->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    m_messages->setSizePolicy(m_messages->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);

    auto *stack = new QVBoxLayout(m_background);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(m_header);
    m_divider->setObjectName(kDivider);
    stack->addWidget(m_divider);
    m_messages->setObjectName(kMessages);
    stack->addWidget(m_messages, 1);
    stack->addWidget(m_setupPrompt);
    m_approvalsRegion->setObjectName(kApprovals);
    m_approvalsStack->setContentsMargins(12, 8, 12, 0);
    m_approvalsStack->setSpacing(6);
    stack->addWidget(m_approvalsRegion);
    stack->addWidget(m_inputArea);
    stack->addWidget(m_suggestions);
    // Without the transcript the regions hang from the top.
    stack->addStretch(0);

    connect(m_header, &AskHeader::modelChosen, this, [this](const std::string &id) {
        // The menu changes nothing itself: the choice shows once the settings are saved.
        m_app.updateSettings([id](AppSettings &settings) { settings.model = id; });
    });
    connect(m_header, &AskHeader::showHomeRequested, this, &AskView::showHomeRequested);
    connect(m_header, &AskHeader::showTasksRequested, this, &AskView::showTasksRequested);
    connect(m_header, &AskHeader::showAutomationsRequested, this,
            &AskView::showAutomationsRequested);
    connect(m_header, &AskHeader::showSettingsRequested, this,
            [this] { emit showSettingsRequested(std::nullopt); });
    connect(m_header, &AskHeader::closeRequested, this, [this] {
        if (onClose)
            onClose();
    });
    connect(m_inputArea, &AskInputArea::dictationRequested, this,
            &AskView::toggleDictationRequested);
    connect(m_inputArea, &AskInputArea::insertRequested, this, &AskView::insertRequested);

    connect(&m_chat, &ChatModel::itemsChanged, this, &AskView::transcriptChanged);
    // While an answer comes the transcript repaints every frame over the backdrop, which then
    // keeps a picture of itself to copy from; once the turn is over an idle panel lets it go.
    m_background->setKeepsPicture(m_chat.isRunning());
    connect(&m_chat, &ChatModel::isRunningChanged, m_background,
            &VisualEffectBackground::setKeepsPicture);
    connect(&m_approvals, &ApprovalCenter::pendingChanged, this, &AskView::approvalsChanged);
    // Readiness and the models offered follow the settings, the model lists and the keys.
    connect(&m_app, &AppModel::settingsChanged, this, &AskView::modelChoiceChanged);
    connect(&m_app, &AppModel::localModelsChanged, this, &AskView::modelChoiceChanged);
    connect(&m_app, &AppModel::providerModelsChanged, this, &AskView::modelChoiceChanged);
    connect(&m_app, &AppModel::keysChanged, this, &AskView::modelChoiceChanged);

    approvalsChanged();
    modelChoiceChanged();
}

AskView::~AskView() = default;

QWidget *AskView::makeSetupPrompt()
{
    auto *prompt = new QWidget(m_background);
    auto *column = new QVBoxLayout(prompt);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    column->addWidget(plainLabel(QStringLiteral("Connect an AI model to start"),
                                 systemFont(13, QFont::DemiBold), prompt));
    QLabel *body = plainLabel(QStringLiteral("Paste a key from Claude, OpenAI or Gemini \u2014 or "
                                             "use a free option (Gemini's free tier, or a model "
                                             "on this computer)."),
                              systemFont(12), prompt, secondary(palette()));
    body->setWordWrap(true);
    column->addWidget(body);
    auto *buttons = new QHBoxLayout;
    QPushButton *connectModel =
        smallButton("connectModelButton", QStringLiteral("Connect a model"), prompt);
    // The prominent one: filled with the accent colour.
    QPalette prominent = connectModel->palette();
    prominent.setColor(QPalette::Button, accent(palette()));
    prominent.setColor(QPalette::ButtonText, palette().color(QPalette::HighlightedText));
    connectModel->setPalette(prominent);
    buttons->addWidget(connectModel);
    QPushButton *home =
        smallButton("whatCanOndrixDoButton", QStringLiteral("What can Ondrix do?"), prompt);
    buttons->addWidget(home);
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(connectModel, &QPushButton::clicked, this,
            [this] { emit showSettingsRequested(SettingsTab::account); });
    connect(home, &QPushButton::clicked, this, &AskView::showHomeRequested);
    return new GivingWay(kSetupPrompt, prompt, m_background);
}

QWidget *AskView::makeSuggestionRow()
{
    auto *row = new QWidget(m_background);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(8, 0, 8, 10);
    column->setSpacing(2);
    for (const SuggestionGroup &group : suggestionGroups()) {
        QLabel *title = plainLabel(QString::fromStdString(uppercased(group.title)),
                                   systemFont(9, QFont::DemiBold), row, tertiary(palette()));
        title->setObjectName(QStringLiteral("suggestionGroupTitle"));
        title->setContentsMargins(8, 6, 8, 0);
        column->addWidget(title);
        for (const Suggestion &entry : group.entries) {
            auto *button = new SuggestionButton(QString::fromLatin1(entry.symbol),
                                                QString::fromUtf8(entry.text), row);
            button->setObjectName(QStringLiteral("suggestion"));
            // Straight to the conversation, with the entry's own screenshot choice; the box and
            // its toggle stay as they are.
            connect(button, &QAbstractButton::clicked, this,
                    [this, text = QString::fromUtf8(entry.text), attach = entry.attachScreen] {
                        m_chat.send(text, attach);
                    });
            column->addWidget(button);
        }
    }
    auto *more = new QPushButton(QStringLiteral("More ideas and a quick tour \u2192"), row);
    more->setObjectName(QStringLiteral("moreIdeasButton"));
    more->setFlat(true);
    more->setFont(systemFont(11));
    more->setCursor(Qt::PointingHandCursor);
    more->setFocusPolicy(Qt::NoFocus);
    setTextColour(*more, accent(palette()));
    more->setStyleSheet(
        QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    auto *moreRow = new QHBoxLayout;
    moreRow->setContentsMargins(8, 6, 8, 0);
    moreRow->addWidget(more);
    moreRow->addStretch(1);
    column->addLayout(moreRow);
    connect(more, &QPushButton::clicked, this, &AskView::showHomeRequested);
    return new GivingWay(kSuggestions, row, m_background);
}

void AskView::modelChoiceChanged()
{
    m_modelReady = m_app.modelReady();
    m_available = m_app.availableModels();
    updateModelMenu();
    updateRegions();
}

void AskView::setLinkOpener(std::function<void(const QUrl &)> opener)
{
    m_openLink = std::move(opener);
}

std::vector<ApprovalCard *> AskView::approvalCards() const
{
    std::vector<ApprovalCard *> cards;
    for (int i = 0; i < m_approvalsStack->count(); ++i) {
        if (auto *card = qobject_cast<ApprovalCard *>(m_approvalsStack->itemAt(i)->widget()))
            cards.push_back(card);
    }
    return cards;
}

void AskView::focusInput()
{
    m_inputArea->messageBox()->setFocus(Qt::OtherFocusReason);
}

void AskView::transcriptChanged()
{
    const bool empty = m_chat.items().empty();
    updateRegions();
    if (empty == m_transcriptEmpty)
        return;
    m_transcriptEmpty = empty;
    emit growRequested();
}

void AskView::approvalsChanged()
{
    const std::vector<ApprovalRequest> requests = m_approvals.foreground();
    std::map<UUID, ApprovalCard *> kept;
    // Cards of decided requests go; open ones keep their card; new ones get one.
    for (const ApprovalRequest &request : requests) {
        const auto found = m_cards.find(request.id);
        if (found != m_cards.end()) {
            kept.emplace(request.id, found->second);
            m_cards.erase(found);
            continue;
        }
        auto *card = ApprovalCard::answeringThrough(m_approvals, request, m_approvalsRegion);
        kept.emplace(request.id, card);
    }
    for (const auto &[id, card] : m_cards) {
        // A card is decided from its own button: the click is still being handled in it.
        m_approvalsStack->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    m_cards = std::move(kept);
    // In the centre's order.
    for (const ApprovalRequest &request : requests) {
        ApprovalCard *card = m_cards.at(request.id);
        m_approvalsStack->removeWidget(card);
        m_approvalsStack->addWidget(card);
    }
    m_approvalsRegion->setVisible(!requests.empty());
    regionsResized();
}

void AskView::updateRegions()
{
    const bool empty = m_chat.items().empty();
    m_divider->setVisible(!empty);
    m_messages->setVisible(!empty);
    m_setupPrompt->setVisible(empty && !m_modelReady);
    m_suggestions->setVisible(empty && m_modelReady);
    regionsResized();
}

void AskView::regionsResized()
{
    // A region shown or hidden renews the backdrop's layout, but the hint the view's own layout
    // keeps of the backdrop is renewed only when that layout runs, which a hidden panel's never
    // does: the panel would open at the size of the regions it showed before (the set-up
    // prompt's, after a model was connected from it).
    m_background->updateGeometry();
    updateGeometry();
}

void AskView::updateModelMenu()
{
    m_header->setModels(m_available, m_app.settings().model);
}

void AskView::runFix(const FixIt &fix)
{
    switch (fix.action) {
    case FixIt::Action::openPrivacyPane:
        Permissions::openSettings(fix.target);
        return;
    case FixIt::Action::showSettings:
        emit showSettingsRequested(settingsTabFromString(fix.target.toStdString()));
        return;
    case FixIt::Action::openWebPage:
        m_openLink(QUrl(fix.target));
        return;
    }
}

void AskView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (onClose)
        onClose();
}

void AskView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        focusInput();
    }
}

} // namespace ondrix
