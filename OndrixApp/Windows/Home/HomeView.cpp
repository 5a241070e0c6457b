/*
 * Builds the scrolling home page: a setup card, example requests, shortcut tips and buttons for
 * other windows. The widgets are made once, in the constructor and its build functions; refresh()
 * then fills in the texts and picks which of the card's four groups of rows is seen. Showing the
 * view, or changing the model while it is visible, starts a round that lists the local models in a
 * coroutine, and the round's number decides whether its answer still counts. Changes of settings,
 * keys and listed models arrive as signals from the application model and end in refresh().
 */
#include "OndrixApp/Windows/Home/HomeView.h"

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Views/Chat/ActivitySpinner.h"
#include "OndrixApp/Views/Chat/ElidedLabel.h"
#include "OndrixApp/Views/RoundedFill.h"
#include "OndrixApp/Views/Symbol.h"
#include "OndrixApp/Windows/Kit/ProminentButton.h"
#include "OndrixApp/Windows/Kit/WindowText.h"
#include "Platform/X11/HotkeyText.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace ondrix {

namespace {

// The widest a model's name is shown in a button, in points.
constexpr int kMostModelNameWidth = 280;

const QColor kGreen(52, 168, 83);

// The callout font of the card's and the tips' smaller texts.
QFont calloutFont()
{
    return windowtext::font(12);
}

// Shows a fixed text of the window in `label`, its markup rendered and its words read aloud.
void setFixedText(QLabel &label, const QString &text)
{
    // Backticks are markup for the eye alone, so the accessible name is the same text without
    // them; a screen reader would otherwise meet them as characters.
    label.setText(windowtext::fixedMarkup(text));
    label.setAccessibleName(QString(text).remove(QLatin1Char('`')));
}

// The margins are zero so that the surrounding layout alone sets the outer distances. The parent
// only owns the column: the caller still has to add it to a layout, and adds its rows through
// layout().
QWidget *column(QWidget *parent, int spacing)
{
    auto *widget = new QWidget(parent);
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

QPushButton *plainButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    // Inside a dialog an auto-default button could be pressed by Return typed elsewhere.
    button->setAutoDefault(false);
    return button;
}

// One example request: its symbol and title, and an arrow at the far end, on a faint rounded
// fill; the whole row is the button. Disabled, it is drawn faded.
class ExampleButton final : public QAbstractButton
{
public:
    static constexpr int kPadding = 12;
    static constexpr int kSymbol = 16;

    ExampleButton(const QString &title, const QString &symbol, QWidget *parent)
        : QAbstractButton(parent), m_symbol(symbol)
    {
        // The title is kept as the button's own text, which sizeHint() measures, paintEvent()
        // draws and assistive tools read.
        setText(title);
        setFont(windowtext::font(13));
        // Drawn again as the pointer comes and goes: the fill shows the hover.
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // The row stretches to the column's width, but its height is exactly the one from
        // sizeHint().
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        const int height = std::max(kSymbol, metrics.height()) + 2 * kPadding;
        // Room for the padding, two symbol slots and 16 between them and the words: a title 100
        // wide asks for 24 + 32 + 16 + 100 = 172. At that width paintEvent() leaves the words 146
        // - 27 - 16 = 103, so the title just fits.
        return {2 * kPadding + 2 * kSymbol + 16 + metrics.horizontalAdvance(text()), height};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        // Pressed wins over hovered, and a disabled row keeps the faintest fill even under the
        // pointer, so it does not look clickable.
        fill.setAlphaF(isDown() ? 0.1f : underMouse() && isEnabled() ? 0.07f : 0.04f);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 9, 9);
        painter.fillPath(shape, fill);
        // The painter has no brush, so drawPath() adds just an outline over the fill for keyboard
        // focus.
        if (hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
            painter.drawPath(shape);
        }

        const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
        // The icons fade through their mode and the words through the colour group, so both must
        // follow isEnabled(). The enabled case names the Active group, which keeps the colour the
        // same when the window is not the active one.
        const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
        const QColor textColour = palette().color(group, QPalette::WindowText);
        const int middle = height() / 2;
        const QRect symbol(kPadding, middle - kSymbol / 2, kSymbol, kSymbol);
        Symbol::icon(m_symbol, textColour).paint(&painter, symbol, Qt::AlignCenter, mode);
        const QRect arrow(width() - kPadding - kSymbol + 2, middle - (kSymbol - 4) / 2, kSymbol - 4,
                          kSymbol - 4);
        Symbol::icon(QStringLiteral("arrow.up.right"), textColour)
            .paint(&painter, arrow, Qt::AlignCenter, mode);
        painter.setPen(textColour);
        // The words lie between the symbol and the arrow. In a row 400 wide the symbol's last
        // pixel is 27 and the arrow starts at 374, so the words start at 35 and are 374 - 27 - 16
        // = 331 wide, ending 8 before the arrow.
        const QRect words(symbol.right() + 8, 0, arrow.left() - symbol.right() - 16, height());
        painter.drawText(words, Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QString m_symbol;
};

} // namespace

const std::vector<HomeView::Example> &HomeView::examples()
{
    // Built at the first call and kept, so the returned reference stays valid. The prompts hold
    // typographic apostrophes and must be decoded as UTF-8; the symbol names are plain ASCII.
    static const std::vector<Example> rows = {
        {"Explain something", "questionmark.bubble",
         "Explain how an AI model works in simple terms."},
        {"Help me write", "pencil",
         "Help me write a short, friendly message. First ask who it’s for and what I want to "
         "say."},
        {"Plan my day", "checklist",
         "Help me plan my day. Ask what I need to get done, then suggest a simple schedule."},
    };
    return rows;
}

// refresh() writes to widgets made by buildCard(), buildExamples() and buildTips(), so all three
// run before the signals are connected and before the first refresh() at the end. No check starts
// here; showEvent() does that.
HomeView::HomeView(AppModel &app, QWidget *parent) : QWidget(parent), m_app(app)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the view, so long texts wrap instead of running out
    // sideways, where there is no scroll bar to reach them.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A permanent bar keeps the content's width constant: otherwise opening the tools row could
    // bring up a bar and wrap the texts anew.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(scroll);

    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("homeContent"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(24);
    // The content already has its layout here; QScrollArea needs that order to size it properly.
    // The scroll area takes ownership.
    scroll->setWidget(content);

    // The header.
    auto *header = new QHBoxLayout();
    header->setSpacing(8);
    const QFont headerFont = windowtext::font(24, QFont::DemiBold);
    header->addWidget(symbolLabel(QStringLiteral("moon.fill"), QColor(), 24, content));
    QLabel *name = windowtext::fixedLabel(QStringLiteral("Ondrix"), headerFont, content);
    name->setWordWrap(false);
    header->addWidget(name);
    header->addStretch();
    QPushButton *settings = plainButton(QStringLiteral("Settings"), content);
    settings->setObjectName(QStringLiteral("settings"));
    connect(settings, &QPushButton::clicked, this, [this] { m_app.showSettings(); });
    header->addWidget(settings);
    layout->addLayout(header);

    // The setup card.
    auto *card = new RoundedFill(16, QPalette::Highlight, 0.07, content);
    card->setObjectName(QStringLiteral("setupCard"));
    buildCard(card);
    layout->addWidget(card);

    // The examples, the shortcut tips and the other windows.
    m_examples = buildExamples();
    layout->addWidget(m_examples);
    layout->addWidget(buildTips());
    layout->addWidget(buildMoreTools());
    layout->addStretch();

    connect(&m_app, &AppModel::settingsChanged, this, [this](const AppSettings &changed) {
        // A newly selected model is checked afresh while the window is open; a closed one
        // checks when it is shown again.
        if (changed.model != m_checkedModel && isVisible())
            startRound();
        // Needed for other settings than the model too, as the shortcut tips are written from
        // them. After startRound() it merely repeats what check() has just drawn.
        refresh();
    });
    connect(&m_app, &AppModel::keysChanged, this, &HomeView::refresh);
    connect(&m_app, &AppModel::localModelsChanged, this, &HomeView::refresh);
    m_checkedModel = m_app.settings().model;
    refresh();
}

HomeView::~HomeView()
{
    // Asks a listing still under way to stop. Its coroutine may finish after the view is gone, and
    // then leaves through the guarded pointer in check().
    m_roundStop.request_stop();
}

// The title and subtitle serve every state; below them come four groups of rows, one for each
// CardState. All are in the same column, and since a hidden widget takes no room in a layout, the
// card shrinks to the group refresh() shows. Texts that depend on the state or the model start
// empty.
void HomeView::buildCard(QWidget *card)
{
    auto *rows = new QVBoxLayout(card);
    rows->setContentsMargins(24, 24, 24, 24);
    rows->setSpacing(14);

    m_title = windowtext::fixedLabel(QString(), windowtext::font(28, QFont::Bold), card);
    m_title->setObjectName(QStringLiteral("title"));
    rows->addWidget(m_title);
    m_subtitle = windowtext::fixedLabel(QString(), windowtext::font(13), card);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    windowtext::setSecondary(*m_subtitle);
    rows->addWidget(m_subtitle);

    // Checking.
    m_checkingRow = new QWidget(card);
    m_checkingRow->setObjectName(QStringLiteral("checking"));
    auto *checking = new QHBoxLayout(m_checkingRow);
    checking->setContentsMargins(0, 0, 0, 0);
    checking->addWidget(new ActivitySpinner(ActivitySpinner::Size::small, m_checkingRow));
    checking->addWidget(windowtext::fixedLabel(QStringLiteral("Checking your setup…"),
                                               calloutFont(), m_checkingRow),
                        1);
    rows->addWidget(m_checkingRow);

    // Ready.
    m_readyRows = column(card, 14);
    m_readyRows->setObjectName(QStringLiteral("ready"));
    auto *readyLine = new QHBoxLayout();
    readyLine->setSpacing(6);
    readyLine->addWidget(
        symbolLabel(QStringLiteral("checkmark.circle.fill"), kGreen, 14, m_readyRows));
    // The text includes the model's name, which can be of any length, so it is shortened to fit
    // rather than allowed to push the card wider.
    m_readyText = new ElidedLabel(m_readyRows);
    m_readyText->setFont(calloutFont());
    m_readyText->setObjectName(QStringLiteral("readyText"));
    windowtext::setColour(*m_readyText, kGreen);
    readyLine->addWidget(m_readyText, 1);
    // layout() returns a plain QLayout, which cannot take a nested layout. The cast holds because
    // column() makes a QVBoxLayout.
    static_cast<QVBoxLayout *>(m_readyRows->layout())->addLayout(readyLine);
    auto *start = new ProminentButton(QStringLiteral("Start a conversation"),
                                      ProminentButton::Size::large, m_readyRows);
    start->setObjectName(QStringLiteral("startConversation"));
    connect(start, &QPushButton::clicked, this, [this] { m_app.showAsk(false); });
    m_readyRows->layout()->addWidget(start);
    // Without an alignment the layout would stretch the button over the whole row.
    m_readyRows->layout()->setAlignment(start, Qt::AlignLeft);
    QLabel *hint = windowtext::fixedLabel(QStringLiteral("Type your request, then press Return."),
                                          calloutFont(), m_readyRows);
    windowtext::setSecondary(*hint);
    m_readyRows->layout()->addWidget(hint);
    rows->addWidget(m_readyRows);

    // Local model available.
    m_localRows = column(card, 14);
    m_localRows->setObjectName(QStringLiteral("localAvailable"));
    // Starts without text. refresh() names the button once a local model is listed, and its group
    // is shown only when the list is not empty, so a blank button is not seen.
    m_useLocal = new ProminentButton(QString(), ProminentButton::Size::large, m_localRows);
    m_useLocal->setObjectName(QStringLiteral("useLocal"));
    // The list is read at the click and not captured here, so a check that finished in the
    // meantime is taken into account.
    connect(m_useLocal, &QPushButton::clicked, this,
            [this] { m_app.selectFirstLocalModel(m_app.localModels()); });
    m_localRows->layout()->addWidget(m_useLocal);
    m_localRows->layout()->setAlignment(m_useLocal, Qt::AlignLeft);
    QPushButton *another = plainButton(QStringLiteral("Use another provider"), m_localRows);
    another->setObjectName(QStringLiteral("anotherProvider"));
    another->setCursor(Qt::PointingHandCursor);
    windowtext::setColour(*another, palette().color(QPalette::Link));
    connect(another, &QPushButton::clicked, this,
            [this] { m_app.showSettings(SettingsTab::account); });
    m_localRows->layout()->addWidget(another);
    m_localRows->layout()->setAlignment(another, Qt::AlignLeft);
    rows->addWidget(m_localRows);

    // Nothing found.
    m_nothingRows = column(card, 14);
    m_nothingRows->setObjectName(QStringLiteral("nothingFound"));
    auto *setUp = new ProminentButton(QStringLiteral("Set up AI"), ProminentButton::Size::large,
                                      m_nothingRows);
    setUp->setObjectName(QStringLiteral("setUp"));
    connect(setUp, &QPushButton::clicked, this,
            [this] { m_app.showSettings(SettingsTab::account); });
    m_nothingRows->layout()->addWidget(setUp);
    m_nothingRows->layout()->setAlignment(setUp, Qt::AlignLeft);
    m_nothingText = windowtext::fixedLabel(QString(), calloutFont(), m_nothingRows);
    m_nothingText->setObjectName(QStringLiteral("nothingText"));
    windowtext::setSecondary(*m_nothingText);
    m_nothingRows->layout()->addWidget(m_nothingText);
    QPushButton *again = plainButton(QStringLiteral("Check again"), m_nothingRows);
    again->setObjectName(QStringLiteral("checkAgain"));
    connect(again, &QPushButton::clicked, this, &HomeView::checkLocalModels);
    m_nothingRows->layout()->addWidget(again);
    m_nothingRows->layout()->setAlignment(again, Qt::AlignLeft);
    rows->addWidget(m_nothingRows);
}

QWidget *HomeView::buildExamples()
{
    QWidget *examples = column(this, 12);
    examples->setObjectName(QStringLiteral("examples"));
    examples->layout()->addWidget(windowtext::fixedLabel(QStringLiteral("Try a first request"),
                                                         windowtext::headlineFont(), examples));
    QLabel *how =
        windowtext::fixedLabel(QStringLiteral("Pick one, edit it if you like, then press Return."),
                               calloutFont(), examples);
    windowtext::setSecondary(*how);
    examples->layout()->addWidget(how);
    // The class name is needed: the local widget `examples` hides the member function of that
    // name.
    for (const Example &example : HomeView::examples()) {
        auto *row = new ExampleButton(QString::fromUtf8(example.title),
                                      QString::fromLatin1(example.symbol), examples);
        row->setObjectName(QStringLiteral("example"));
        connect(row, &QAbstractButton::clicked, this,
                [this, prompt = QString::fromUtf8(example.prompt)] {
                    // Into the panel's input for the user to edit; nothing is sent.
                    m_app.tryRequest(prompt, false, false);
                });
        examples->layout()->addWidget(row);
    }
    return examples;
}

QWidget *HomeView::buildTips()
{
    auto *tips = new QWidget(this);
    tips->setObjectName(QStringLiteral("tips"));
    auto *row = new QHBoxLayout(tips);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Aligned to the top so that the symbol stays beside the heading when the tips wrap onto more
    // lines.
    row->addWidget(symbolLabel(QStringLiteral("keyboard"),
                               palette().color(QPalette::PlaceholderText), 18, tips),
                   0, Qt::AlignTop);
    QWidget *texts = column(tips, 5);
    texts->layout()->addWidget(windowtext::fixedLabel(QStringLiteral("Find Ondrix again"),
                                                      windowtext::headlineFont(), texts));
    // Both tips hold shortcut names made at run time: plain text.
    m_askTip = windowtext::runtimeLabel(QString(), calloutFont(), texts);
    m_askTip->setObjectName(QStringLiteral("askTip"));
    windowtext::setSecondary(*m_askTip);
    texts->layout()->addWidget(m_askTip);
    m_dictateTip = windowtext::runtimeLabel(QString(), calloutFont(), texts);
    m_dictateTip->setObjectName(QStringLiteral("dictateTip"));
    windowtext::setSecondary(*m_dictateTip);
    texts->layout()->addWidget(m_dictateTip);
    row->addWidget(texts, 1);
    return tips;
}

QWidget *HomeView::buildMoreTools()
{
    QWidget *group = column(this, 0);
    group->setObjectName(QStringLiteral("moreTools"));
    auto *toggle = new QToolButton(group);
    toggle->setObjectName(QStringLiteral("moreToggle"));
    toggle->setText(QStringLiteral("More tools — whenever you need them"));
    toggle->setFont(calloutFont());
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::RightArrow);
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    group->layout()->addWidget(toggle);

    auto *tools = new QWidget(group);
    tools->setObjectName(QStringLiteral("moreButtons"));
    auto *row = new QHBoxLayout(tools);
    row->setContentsMargins(0, 12, 0, 0);
    row->setSpacing(8);
    // This stretch and the one after the buttons share the spare width, which centres the row.
    row->addStretch();
    struct Tool
    {
        const char *title;
        std::function<void(AppModel &)> action;
    };
    // The actions take the model as a parameter instead of capturing it, so the table is plain
    // data: another button needs just another entry.
    const Tool buttons[] = {
        {"Screen & microphone access",
         [](AppModel &app) { app.showSettings(SettingsTab::permissions); }},
        {"Connected apps", [](AppModel &app) { app.showSettings(SettingsTab::integrations); }},
        {"Tasks", [](AppModel &app) { app.showTasks(); }},
        {"Automations", [](AppModel &app) { app.showAutomations(); }},
    };
    for (const Tool &tool : buttons) {
        auto *button = new QPushButton(QString::fromUtf8(tool.title), tools);
        button->setFont(windowtext::font(11));
        button->setAutoDefault(false);
        // The action is copied into the connection, because the table is a local that ends with
        // this function while the clicks come later.
        connect(button, &QPushButton::clicked, this,
                [this, action = tool.action] { action(m_app); });
        row->addWidget(button);
    }
    row->addStretch();
    // Matches the unchecked toggle. toggled() is emitted on a change only, so the first state has
    // to be set by hand.
    tools->setVisible(false);
    group->layout()->addWidget(tools);

    connect(toggle, &QToolButton::toggled, this, [toggle, tools](bool expanded) {
        toggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
        tools->setVisible(expanded);
    });
    return group;
}

// A hosted model is ready when `modelReady` says so, and the list plays no part. For a local model
// it is the reverse: the flag is ignored and the model's id must be in the list, so an empty list
// means not ready even if the flag is true.
bool HomeView::isReady(const std::string &model, bool modelReady,
                       const std::vector<ModelInfo> &localModels)
{
    const ModelInfo info = ModelCatalog::info(model);
    if (!info.isLocal())
        return modelReady;
    return std::any_of(localModels.begin(), localModels.end(),
                       [&](const ModelInfo &listed) { return listed.id == info.id; });
}

const std::vector<ModelInfo> &HomeView::localModels() const
{
    return m_app.localModels();
}

bool HomeView::isReady() const
{
    // A local model counts only once this view's check has answered: a list from before may
    // be out of date (the server stopped since).
    static const std::vector<ModelInfo> unknown;
    // The empty list makes a local model not ready during a check but leaves a hosted one as it
    // is. The title can therefore already greet a user with a hosted model while the card still
    // shows the checking row.
    return isReady(m_app.settings().model, m_app.modelReady(),
                   m_checking ? unknown : m_app.localModels());
}

// The order of the tests matters. A check under way hides any other answer, and a ready model
// comes before the offer of a local one. If the selected local model is not listed but another is,
// the card offers to use a listed one; the last state is left for an empty list.
HomeView::CardState HomeView::cardState() const
{
    if (m_checking)
        return CardState::checking;
    if (isReady())
        return CardState::ready;
    if (!m_app.localModels().empty())
        return CardState::localModelAvailable;
    return CardState::nothingFound;
}

// Checks again within the current round, with its number and stop token, so hiding the view or
// choosing another model still overtakes this check.
void HomeView::checkLocalModels()
{
    check(m_round, m_roundStop.get_token());
}

void HomeView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    startRound();
}

void HomeView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The checks of a hidden view are given up; the next showing starts afresh.
    m_roundStop.request_stop();
    // A stop source cannot be reset once stopped: without a new one, a later check would start
    // with its token already stopped.
    m_roundStop = std::stop_source();
    // Stopping is only a request, and the listing may still come back. The new number makes
    // check() ignore it. `m_checking` can stay true while the view is hidden; the next showing
    // starts a check that settles it.
    ++m_round;
}

// Gives up the round under way and starts the next. With round 3 waiting, the count becomes 4;
// when 3 returns it finds 3 != 4 and leaves the checking row up until 4 answers. The model is
// recorded first, so that further settings changes with the same model do not start another round.
void HomeView::startRound()
{
    m_roundStop.request_stop();
    m_roundStop = std::stop_source();
    ++m_round;
    m_checkedModel = m_app.settings().model;
    check(m_round, m_roundStop.get_token());
}

// Runs at once up to the wait, so the checking row appears before the caller goes on; callers drop
// the task and it continues alone. Both parameters are taken by value, as the coroutine's frame
// must hold them after the caller has returned.
QCoro::Task<> HomeView::check(unsigned round, std::stop_token stop)
{
    m_checking = true;
    refresh();
    // The view can be destroyed during the wait. After it, no member may be touched before this
    // pointer has been tested.
    const QPointer<HomeView> self(this);
    // Named, not awaited as a temporary: GCC destroys the temporaries of a co_await expression
    // twice.
    // The model publishes what it listed, which the view reads from there.
    QCoro::Task<std::vector<ModelInfo>> listing = m_app.listLocalModels(stop);
    co_await listing;
    if (!self)
        co_return;
    // A round overtaken by a newer one (another model, or the view hidden) answers nothing.
    if (round == m_round) {
        m_checking = false;
        refresh();
    }
    // Emitted for an overtaken round as well, so it tells that one check has ended and not that
    // the card is settled. It is skipped only if the view is gone.
    emit checkFinished();
}

// Writes everything that can change from the application model's present state and `m_checking`,
// and keeps nothing of its own. It can therefore be called at any time after construction and as
// often as needed, also while the view is hidden.
void HomeView::refresh()
{
    const AppSettings &settings = m_app.settings();
    const bool ready = isReady();
    setFixedText(*m_title, ready ? QStringLiteral("What would you like help with?")
                                 : QStringLiteral("Let’s get you started."));
    setFixedText(*m_subtitle,
                 ready ? QStringLiteral("Ask a question or describe a task. Ondrix opens a small "
                                        "chat beside your cursor.")
                       : QStringLiteral("Ondrix needs an AI model to answer. Use one on this "
                                        "computer, or connect a provider."));

    // One state is compared with all four values, so exactly one group of rows is visible.
    const CardState state = cardState();
    m_checkingRow->setVisible(state == CardState::checking);
    m_readyRows->setVisible(state == CardState::ready);
    m_localRows->setVisible(state == CardState::localModelAvailable);
    m_nothingRows->setVisible(state == CardState::nothingFound);
    const ModelInfo selected = ModelCatalog::info(settings.model);
    m_readyText->setText(QStringLiteral("Ready · ") + windowtext::shownLine(selected.displayName));
    m_readyText->setAccessibleName(m_readyText->text());
    // With an empty list the button keeps its last text; its group is hidden then.
    if (const std::vector<ModelInfo> &listed = m_app.localModels(); !listed.empty()) {
        // A local model's name can be of any length: its middle gives way to "…" rather than
        // widen the window; assistive tools read it whole.
        const QString name = windowtext::shownLine(listed.front().displayName);
        const QString whole = QStringLiteral("Use ") + name + QStringLiteral(" — no API key");
        // Only the name is measured against the limit. The words around it come on top of that
        // width, so the button always says what it does.
        m_useLocal->setText(
            QStringLiteral("Use ") +
            m_useLocal->fontMetrics().elidedText(name, Qt::ElideMiddle, kMostModelNameWidth) +
            QStringLiteral(" — no API key"));
        m_useLocal->setAccessibleName(whole);
    }
    // This line also covers a hosted model that is not ready: the advice to reopen the server is
    // given only if the selected model is local, otherwise Ollama is mentioned as a possibility.
    setFixedText(*m_nothingText,
                 selected.isLocal()
                     ? QStringLiteral("Your local model isn’t available. Open Ollama, then check "
                                      "again.")
                     : QStringLiteral("Already have Ollama? Open it and check for local models."));

    // Both conditions are needed, because a hosted model is ready even during a check. The
    // examples thus become usable at the moment the card shows its ready rows.
    m_examples->setEnabled(ready && !m_checking);

    // The shortcuts are read from the settings each time, so a changed one appears here as soon as
    // settingsChanged arrives.
    m_askTip->setText(QStringLiteral("Open Ondrix from your applications menu to return here. "
                                     "Press ") +
                      QString::fromStdString(hotkeyText(settings.askHotkey)) +
                      QStringLiteral(" anywhere for a quick chat."));
    m_dictateTip->setText(QStringLiteral("Dictation: ") +
                          QString::fromStdString(hotkeyText(settings.dictateHotkey)) +
                          QStringLiteral(" starts and finishes. Esc cancels without pasting."));
}

} // namespace ondrix
