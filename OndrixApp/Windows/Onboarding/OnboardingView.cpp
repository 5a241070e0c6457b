/*
 * Builds a four-page guide and keeps one rule: what shows on screen is derived in refresh() from
 * the step, the app's settings and the last search. Back and Continue move the step and refresh;
 * the app model's signals for settings, keys and local models refresh too, so a change made
 * elsewhere reaches the footer, the picker and the shortcut labels. The search for local models is
 * a coroutine that may outlive the view, so it checks for that before it touches a member. The
 * four step builders run first in the constructor, because they create the labels and the picker
 * that refresh() writes to.
 */
#include "OndrixApp/Windows/Onboarding/OnboardingView.h"

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Views/RoundedFill.h"
#include "OndrixApp/Views/Symbol.h"
#include "OndrixApp/Windows/Kit/Divider.h"
#include "OndrixApp/Windows/Kit/LinkButton.h"
#include "OndrixApp/Windows/Kit/ProminentButton.h"
#include "OndrixApp/Windows/Kit/WindowText.h"
#include "OndrixApp/Windows/Providers/ProviderConnectForm.h"
#include "OndrixApp/Windows/Settings/MemorySettings.h"
#include "OndrixCore/Anthropic/Provider.h"
#include "Platform/X11/HotkeyText.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadialGradient>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace ondrix {

namespace {

// The badge's colour: a soft violet.
const QColor kBadgeColour = QColor::fromRgbF(0.55f, 0.47f, 1.0f);

// One row of the welcome step. The pointers refer to string literals, so the table owns nothing
// and can be constexpr.
struct Feature
{
    // Name passed to Symbol::icon. It is read as Latin-1, so it must stay within that set, unlike
    // the two texts below.
    const char *symbol;
    const char *title;
    // Read as UTF-8, since some entries hold an em dash.
    const char *text;
};

// The rows appear in this order. Adding an entry makes the welcome step taller, and
// heightForWidth() takes that into account without further changes.
constexpr Feature kFeatures[] = {
    {"bubble.left.and.text.bubble.right", "Ask anything, anywhere",
     "Answers and live web research without leaving your app."},
    {"eye", "Sees what you see", "Share your screen and Ondrix explains it and points things out."},
    {"square.grid.2x2", "Works in 1,000+ apps",
     "\"What's my latest email?\" — Gmail, Calendar, Slack, Notion, CRMs and more."},
    {"mic", "Unlimited dictation", "Talk instead of typing in any text field. On-device."},
    {"cursorarrow.click.2", "Does things on your computer",
     "Plays videos, opens maps, controls apps and settings, clicks through anything."},
    {"chevron.left.forwardslash.chevron.right", "Builds software",
     "Vibecoding with a real terminal and editor: scaffolds, runs, fixes and ships."},
    {"bolt", "Background tasks & automations",
     "Lead research, cold emails, morning briefs — while you keep working."},
};

// The circle at the top of the welcome step: white at its top-left corner, melting into violet,
// with a violet glow around it.
class Badge final : public QWidget
{
public:
    static constexpr int kSide = 44;

    explicit Badge(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(kSide, kSide);
        // The widget takes ownership of the effect in setGraphicsEffect(), which also draws the
        // glow beyond the widget's own 44 pixels.
        auto *glow = new QGraphicsDropShadowEffect(this);
        QColor shadow = kBadgeColour;
        shadow.setAlphaF(0.6f);
        glow->setColor(shadow);
        glow->setBlurRadius(12);
        glow->setOffset(0, 0);
        setGraphicsEffect(glow);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The gradient starts at the widget's corner, not at the circle's centre. The centre lies
        // about 31 pixels from that corner, past the radius of 30, so it is already full violet.
        // The circle's nearest edge is about 9 pixels away, roughly 30 percent of the way from
        // white, so no part of the circle is pure white.
        QRadialGradient gradient(QPointF(0, 0), 30);
        gradient.setColorAt(0, Qt::white);
        gradient.setColorAt(1, kBadgeColour);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(QRectF(rect()));
    }
};

// The row of step dots: the current step's in the accent colour, the others faint.
class StepDots final : public QWidget
{
public:
    static constexpr int kDot = 7;
    static constexpr int kGap = 6;

    explicit StepDots(QWidget *parent) : QWidget(parent)
    {
        // The last dot has no gap after it: 4 * (7 + 6) - 6 = 46 pixels wide, with the last dot
        // spanning 39 to 46.
        setFixedSize(OnboardingView::kStepCount * (kDot + kGap) - kGap, kDot);
    }

    // Called from refresh() with the zero-based step. The dots carry no text, so the accessible
    // name tells the position instead, counted from one: step 0 reads "Step 1 of 4".
    void setStep(int step)
    {
        m_step = step;
        setAccessibleName(
            QStringLiteral("Step %1 of %2").arg(step + 1).arg(OnboardingView::kStepCount));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int dot = 0; dot < OnboardingView::kStepCount; ++dot) {
            // The palette is read at each paint, so a changed accent colour shows the next time
            // the dots are drawn.
            QColor colour = palette().color(QPalette::Highlight);
            if (dot != m_step) {
                colour = palette().color(QPalette::PlaceholderText);
                colour.setAlphaF(0.3f);
            }
            painter.setBrush(colour);
            painter.drawEllipse(QRectF(dot * (kDot + kGap), 0, kDot, kDot));
        }
    }

private:
    int m_step = 0;
};

// The object name is shared by the headings of the four steps, so a lookup by name has to start
// from the step's own widget to find a particular one.
QLabel *heading(const QString &text, double points, QWidget *parent)
{
    QLabel *label = windowtext::fixedLabel(text, windowtext::font(points, QFont::Bold), parent);
    label->setObjectName(QStringLiteral("heading"));
    return label;
}

// Same as heading() but in regular weight and with the secondary style, for the explanations under
// a heading or a section.
QLabel *secondaryText(const QString &text, double points, QWidget *parent)
{
    QLabel *label = windowtext::fixedLabel(text, windowtext::font(points), parent);
    windowtext::setSecondary(*label);
    return label;
}

// A step's page: a column padded 32 points, anchored top-left, scrolling when it is taller than
// the window.
QScrollArea *page(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so the labels wrap instead of running past the
    // edge. With the horizontal bar off there would be no way to reach text that did not wrap.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the content, which replaces the parent it was created
    // with. heightForWidth() gets it back through widget().
    scroll->setWidget(content);
    return scroll;
}

// The step builders add their rows to this column. The top alignment matters because the pages
// share the height of the tallest step: on a shorter one the spare room gathers below the rows
// rather than between them.
QVBoxLayout *pageColumn(QWidget *content, int spacing)
{
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    return layout;
}

QWidget *featureRow(const Feature &feature, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("feature"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *symbol = new QLabel(row);
    // A fixed width keeps the titles in line whatever the symbol's shape: the texts begin at 24 +
    // 12 = 36 pixels in every row.
    symbol->setFixedWidth(24);
    symbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    symbol->setPixmap(
        Symbol::icon(QString::fromLatin1(feature.symbol), row->palette().color(QPalette::Highlight))
            .pixmap(16, 16));
    layout->addWidget(symbol, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    // Shown verbatim: these words carry no markup.
    QLabel *title = windowtext::runtimeLabel(QString::fromUtf8(feature.title),
                                             windowtext::font(13, QFont::DemiBold), row);
    title->setObjectName(QStringLiteral("featureTitle"));
    texts->addWidget(title);
    QLabel *text =
        windowtext::runtimeLabel(QString::fromUtf8(feature.text), windowtext::font(12), row);
    text->setObjectName(QStringLiteral("featureText"));
    windowtext::setSecondary(*text);
    texts->addWidget(text);
    // The stretch gives the texts the width left beside the symbol, which they need in order to
    // wrap sensibly.
    layout->addLayout(texts, 1);
    return row;
}

// One shortcut: its keys on a chip, then what it does. Returns the row; `keys` is the chip's
// label.
QWidget *shortcutRow(const QString &label, QLabel *&keys, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("shortcut"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *frame = new QWidget(row);
    // The same minimum for each row makes the descriptions start in one column, as long as a chip
    // needs no more than 110 pixels. A wider chip pushes its own description to the right.
    frame->setMinimumWidth(110);
    auto *frameLayout = new QHBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    auto *chip = new RoundedFill(6, QPalette::WindowText, 0.08, frame);
    auto *chipLayout = new QHBoxLayout(chip);
    chipLayout->setContentsMargins(10, 5, 10, 5);
    // Created empty and handed back through the reference, which is one of the view's members.
    // refresh() fills in the keys, so a hotkey changed in the settings shows here too.
    keys = windowtext::runtimeLabel(QString(), windowtext::font(14, QFont::DemiBold), chip);
    keys->setObjectName(QStringLiteral("keys"));
    // A key combination stays on one line; the chip widens instead of breaking it.
    keys->setWordWrap(false);
    chipLayout->addWidget(keys);
    frameLayout->addWidget(chip);
    // Takes up the rest of the frame so that the chip hugs its text at the left.
    frameLayout->addStretch();
    layout->addWidget(frame, 0, Qt::AlignVCenter);
    QLabel *what = windowtext::runtimeLabel(label, windowtext::font(13), row);
    what->setObjectName(QStringLiteral("shortcutLabel"));
    layout->addWidget(what, 1, Qt::AlignVCenter);
    return row;
}

} // namespace

// Must finish building the pages and the footer before refresh() runs, since refresh() uses those
// pointers without checking them. The connections have the view as their receiver, so Qt drops
// them when the view is destroyed.
OnboardingView::OnboardingView(AppModel &app, PermissionsSettings::Desktop desktop, QWidget *parent)
    : QWidget(parent), m_app(app)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_pages = new QStackedWidget(this);
    // The order of these four calls defines what m_step means, because refresh() uses the step as
    // the page index. Inserting or moving a page also means changing kStepCount and the test for
    // step 1 that holds Continue back.
    m_pages->addWidget(page(welcomeStep(), m_pages));
    m_pages->addWidget(page(modelStep(), m_pages));
    m_pages->addWidget(page(permissionsStep(desktop), m_pages));
    m_pages->addWidget(page(shortcutsStep(), m_pages));
    layout->addWidget(m_pages, 1);
    m_divider = makeDivider(this);
    layout->addWidget(m_divider);

    // Kept as a member because heightForWidth() needs the footer's height, and a layout is not a
    // widget that could be looked up later.
    auto *footer = m_footer = new QHBoxLayout();
    footer->setContentsMargins(16, 16, 16, 16);
    auto *dots = new StepDots(this);
    dots->setObjectName(QStringLiteral("stepDots"));
    m_dots = dots;
    footer->addWidget(dots, 0, Qt::AlignVCenter);
    footer->addStretch();
    m_back = new QPushButton(QStringLiteral("Back"), this);
    m_back->setObjectName(QStringLiteral("back"));
    m_back->setFlat(true);
    // Inside a dialog, an auto-default button can be pressed by the Return key; Back should react
    // only when it is chosen itself.
    m_back->setAutoDefault(false);
    connect(m_back, &QPushButton::clicked, this, &OnboardingView::back);
    footer->addWidget(m_back);
    m_continue =
        new ProminentButton(QStringLiteral("Continue"), ProminentButton::Size::regular, this);
    m_continue->setObjectName(QStringLiteral("continue"));
    connect(m_continue, &QPushButton::clicked, this, &OnboardingView::next);
    footer->addWidget(m_continue);
    // Shares the right end of the footer with Continue. refresh() shows exactly one of the two.
    m_start = new ProminentButton(QStringLiteral("Start using Ondrix"),
                                  ProminentButton::Size::regular, this);
    m_start->setObjectName(QStringLiteral("start"));
    connect(m_start, &QPushButton::clicked, this, &OnboardingView::finish);
    footer->addWidget(m_start);
    layout->addLayout(footer);

    // The model can become usable from anywhere: a key saved in the form, a model chosen here,
    // in the settings or in the panel.
    connect(&m_app, &AppModel::settingsChanged, this, &OnboardingView::refresh);
    connect(&m_app, &AppModel::keysChanged, this, &OnboardingView::refresh);
    connect(&m_app, &AppModel::localModelsChanged, this, &OnboardingView::refresh);
    refresh();
}

bool OnboardingView::hasHeightForWidth() const
{
    return true;
}

int OnboardingView::heightForWidth(int width) const
{
    // As tall as the tallest step needs at that width, so that no step scrolls at the window's
    // own size, whatever the fonts make of the words.
    int tallest = 0;
    // Pages that are not showing are measured as well. The cast relies on each page having been
    // made by page(). The width is passed on unchanged because the outer layout has no margins and
    // the scroll areas have no frame.
    for (int index = 0; index < m_pages->count(); ++index) {
        const auto *scroll = static_cast<const QScrollArea *>(m_pages->widget(index));
        const QWidget *content = scroll->widget();
        tallest = std::max(tallest, content->hasHeightForWidth() ? content->heightForWidth(width)
                                                                 : content->sizeHint().height());
    }
    // For example, steps needing 500, 620, 480 and 300 pixels with a divider of 1 and a footer of
    // 60 give 620 + 1 + 60 = 681.
    return tallest + m_divider->sizeHint().height() + m_footer->sizeHint().height();
}

QWidget *OnboardingView::welcomeStep()
{
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("welcomeStep"));
    QVBoxLayout *column = pageColumn(content, 16);
    // Room for the badge's glow, which spreads past its circle.
    auto *badgeRow = new QHBoxLayout();
    // The row is inset by 6 pixels at the left and top only; the other two sides already have free
    // space.
    badgeRow->setContentsMargins(6, 6, 0, 0);
    badgeRow->addWidget(new Badge(content));
    badgeRow->addStretch();
    column->addLayout(badgeRow);
    column->addWidget(heading(QStringLiteral("Meet Ondrix"), 30, content));
    column->addWidget(secondaryText(
        QStringLiteral("An AI companion that lives next to your cursor."), 15, content));
    auto *features = new QVBoxLayout();
    features->setContentsMargins(0, 8, 0, 0);
    features->setSpacing(10);
    for (const Feature &feature : kFeatures)
        features->addWidget(featureRow(feature, content));
    column->addLayout(features);
    return content;
}

QWidget *OnboardingView::modelStep()
{
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("modelStep"));
    QVBoxLayout *column = pageColumn(content, 14);
    column->addWidget(heading(QStringLiteral("Connect an AI model"), 24, content));
    column->addWidget(secondaryText(
        QStringLiteral("Use your own API key from Anthropic (Claude), OpenAI (GPT, Codex), Google "
                       "Gemini, xAI, DeepSeek, Mistral, Groq, OpenRouter, or any "
                       "OpenAI-compatible server. Keys are stored in your keyring and only sent "
                       "to that provider."),
        13, content));
    // The form starts on Anthropic. A key saved in it reaches this view through the app model's
    // signals, not through a connection to the form.
    auto *form =
        new ProviderConnectForm(m_app.providerSetup(), m_app, Provider::anthropic(), content);
    form->setObjectName(QStringLiteral("providerForm"));
    column->addWidget(form);
    auto *line = new QVBoxLayout();
    line->setContentsMargins(0, 4, 0, 4);
    line->addWidget(makeDivider(content));
    column->addLayout(line);

    column->addWidget(windowtext::fixedLabel(QStringLiteral("No API key? Run a free model on this "
                                                            "computer"),
                                             windowtext::font(15, QFont::DemiBold), content));
    QLabel *install = secondaryText(
        QStringLiteral("Install Ollama (%1), then run `ollama pull qwen3:8b` in a terminal. It's "
                       "slower and less capable than cloud models, and it can't see your screen, "
                       "but it costs nothing.")
            .arg(QString::fromStdString(Provider::local().keyURL)),
        12, content);
    install->setObjectName(QStringLiteral("installText"));
    // Lets the user copy the address and the command with the mouse or the keyboard.
    install->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(install);

    auto *actions = new QHBoxLayout();
    actions->addStretch();
    auto *find = new QPushButton(QStringLiteral("Find local models"), content);
    find->setObjectName(QStringLiteral("findLocalModels"));
    find->setAutoDefault(false);
    connect(find, &QPushButton::clicked, this, &OnboardingView::findLocalModels);
    actions->addWidget(find);
    auto *download = new LinkButton(QStringLiteral("Get Ollama →"), kOllamaDownloadPage, content);
    download->setObjectName(QStringLiteral("getOllama"));
    actions->addWidget(download);
    actions->addStretch();
    column->addLayout(actions);

    // Holds the label and the picker together so that refreshPicker() can hide both at once while
    // there is no local model to offer.
    m_pickerRow = new QWidget(content);
    m_pickerRow->setObjectName(QStringLiteral("pickerRow"));
    auto *pickerLayout = new QHBoxLayout(m_pickerRow);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    QLabel *use = windowtext::fixedLabel(QStringLiteral("Use"), windowtext::font(13), m_pickerRow);
    use->setWordWrap(false);
    pickerLayout->addWidget(use);
    m_picker = new QComboBox(m_pickerRow);
    m_picker->setObjectName(QStringLiteral("localPicker"));
    m_picker->setAccessibleName(QStringLiteral("Use"));
    // Caps the label, the gap and the picker at 360 pixels together. With a label of 24 and a gap
    // of 6, the picker may grow to 330, however long a model's name is.
    m_picker->setMaximumWidth(360 - use->sizeHint().width() - pickerLayout->spacing());
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    pickerLayout->addWidget(m_picker);
    pickerLayout->addStretch();
    // The activated signal comes from a choice by the user, not from setCurrentIndex(), so
    // rebuilding the picker does not write the settings back.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && size_t(index) < m_pickerIDs.size())
            m_app.updateSettings(
                [id = m_pickerIDs[size_t(index)]](AppSettings &settings) { settings.model = id; });
        // The stored choice shows again once the store has saved it.
        refreshPicker();
    });
    column->addWidget(m_pickerRow);

    // Starts without text; refresh() hides it until a first search has set m_localStatus.
    m_statusLabel = windowtext::runtimeLabel(QString(), windowtext::font(12), content);
    m_statusLabel->setObjectName(QStringLiteral("localStatus"));
    windowtext::setSecondary(*m_statusLabel);
    column->addWidget(m_statusLabel);

    auto *apps = new QVBoxLayout();
    apps->setContentsMargins(0, 8, 0, 0);
    apps->addWidget(secondaryText(QStringLiteral("Want Gmail, Calendar and other apps? Add a "
                                                 "Composio key later in Settings → Apps."),
                                  12, content));
    column->addLayout(apps);
    return content;
}

QWidget *OnboardingView::permissionsStep(PermissionsSettings::Desktop desktop)
{
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("permissionsStep"));
    QVBoxLayout *column = pageColumn(content, 14);
    column->addWidget(heading(QStringLiteral("Permissions"), 24, content));
    column->addWidget(
        secondaryText(QStringLiteral("Grant these to unlock each feature. You can change them any "
                                     "time in your desktop's settings."),
                      13, content));
    // The last use of the parameter, so it can be moved into the pane, which is handed the app
    // model as well.
    auto *pane = new PermissionsSettings(m_app, std::move(desktop), content);
    pane->setObjectName(QStringLiteral("permissions"));
    column->addWidget(pane);
    return content;
}

QWidget *OnboardingView::shortcutsStep()
{
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("shortcutsStep"));
    QVBoxLayout *column = pageColumn(content, 16);
    column->addWidget(heading(QStringLiteral("You're set"), 24, content));
    column->addWidget(secondaryText(QStringLiteral("Ondrix lives in your tray and next to your "
                                                   "cursor. Try these anywhere:"),
                                    13, content));
    // Each call stores its chip's label in the member given as the second argument. refresh()
    // needs all three to be set.
    column->addWidget(shortcutRow(QStringLiteral("Ask Ondrix"), m_askKeys, content));
    column->addWidget(
        shortcutRow(QStringLiteral("Ask about what's on your screen"), m_lookKeys, content));
    column->addWidget(
        shortcutRow(QStringLiteral("Start / stop dictation into any app"), m_dictateKeys, content));
    auto *tip = new QVBoxLayout();
    tip->setContentsMargins(0, 8, 0, 0);
    tip->addWidget(secondaryText(QStringLiteral("Tip: say \"remember that I run sales at %1\" so "
                                                "drafts sound like you.")
                                     .arg(QString::fromLatin1(MemorySettings::kSampleCompany)),
                                 12, content));
    column->addLayout(tip);
    return content;
}

void OnboardingView::back()
{
    if (m_step > 0) {
        --m_step;
        refresh();
    }
}

void OnboardingView::next()
{
    // The buttons are not the only possible callers, so both limits are checked here. On step 3, 3
    // + 1 reaches kStepCount and nothing happens. On step 1 the button's enabled state, set by the
    // last refresh(), says whether the model can be used.
    if (m_step + 1 >= kStepCount || !m_continue->isEnabled())
        return;
    ++m_step;
    refresh();
}

void OnboardingView::finish()
{
    // The flag is written before the window closes and the home window opens. m_step stays at the
    // last step.
    m_app.updateSettings([](AppSettings &settings) { settings.hasCompletedOnboarding = true; });
    m_app.closeWindow("onboarding");
    m_app.showHome();
}

void OnboardingView::findLocalModels()
{
    // Set and shown before the search starts, so the user sees the waiting line during the wait.
    // The task is not kept: the search runs on by itself and signals its end through
    // searchFinished().
    m_localStatus = QStringLiteral("Looking for Ollama…");
    refresh();
    search();
}

QString OnboardingView::searchResultText(size_t count)
{
    if (count == 0)
        return QStringLiteral("Ollama isn't running or has no models. Open Ollama, run `ollama "
                              "pull qwen3:8b`, then try again.");
    // The first argument fills %1 and the second %2: a count of 1 gives "Found 1 local model." and
    // 3 gives "Found 3 local models."
    return QStringLiteral("✓ Found %1 local model%2. You can continue without a key.")
        .arg(count)
        .arg(count == 1 ? QString() : QStringLiteral("s"));
}

const std::vector<ModelInfo> &OnboardingView::localModels() const
{
    // Gives the reference something that outlives the call when no search has run; returning a
    // temporary would leave it dangling.
    static const std::vector<ModelInfo> none;
    return m_searched ? m_app.localModels() : none;
}

// Runs in the GUI thread up to the co_await, then resumes when the list arrives. From there it
// updates the state first, refreshes, and emits the signal last, so listeners find the answer
// already in place.
QCoro::Task<> OnboardingView::search()
{
    // The view can be destroyed while the coroutine is suspended. The pointer then becomes null,
    // and the check after the wait leaves before any member is used.
    const QPointer<OnboardingView> self(this);
    // Named, not awaited as a temporary: GCC destroys the temporaries of a co_await expression
    // twice.
    QCoro::Task<std::vector<ModelInfo>> listing = m_app.listLocalModels();
    const std::vector<ModelInfo> models = co_await listing;
    if (!self)
        co_return;
    // The model published the list; the picker reads it from there from now on.
    m_searched = true;
    // The settings are read after the wait, so a local model the user picked during the search is
    // kept. m_searched is already true here, so a refresh set off by the new selection can list
    // the models.
    if (!ModelCatalog::info(m_app.settings().model).isLocal())
        m_app.selectFirstLocalModel(models);
    m_localStatus = searchResultText(models.size());
    refresh();
    emit searchFinished();
}

// Can be called at any time and repeatedly, since it sets every state anew instead of adjusting
// the previous one. Step 0 shows Continue alone, steps 1 and 2 show Back and Continue, and step 3
// shows Back and the start button.
void OnboardingView::refresh()
{
    m_pages->setCurrentIndex(m_step);
    // The member is a plain QWidget because StepDots is local to this file; the constructor puts
    // nothing else in it.
    static_cast<StepDots *>(m_dots)->setStep(m_step);
    m_back->setVisible(m_step > 0);
    m_continue->setVisible(m_step < kStepCount - 1);
    // Enabled again on the other steps, so going back to step 0 without a usable model does not
    // leave the button grey.
    m_continue->setEnabled(m_step != 1 || m_app.modelReady());
    m_start->setVisible(m_step == kStepCount - 1);

    refreshPicker();
    m_statusLabel->setVisible(m_localStatus.has_value());
    m_statusLabel->setText(m_localStatus.value_or(QString()));

    const AppSettings &settings = m_app.settings();
    m_askKeys->setText(QString::fromStdString(hotkeyText(settings.askHotkey)));
    m_lookKeys->setText(QString::fromStdString(hotkeyText(settings.lookHotkey)));
    m_dictateKeys->setText(QString::fromStdString(hotkeyText(settings.dictateHotkey)));
}

// Rebuilds the picker from scratch. Its entries and m_pickerIDs must be filled in step, because
// the choice handler turns an entry's index into a model id through that list.
void OnboardingView::refreshPicker()
{
    const std::vector<ModelInfo> &listed = localModels();
    m_pickerRow->setVisible(!listed.empty());
    const std::string &current = m_app.settings().model;
    const ModelInfo selected = ModelCatalog::info(current);
    // Clearing and refilling moves the current index several times; the blocker keeps the picker's
    // signals back until the function returns.
    const QSignalBlocker blocker(m_picker);
    m_picker->clear();
    m_pickerIDs.clear();
    // A selected provider model is not among the local ones, so it gets an entry of its own at the
    // top. With provider model P selected and A and B found, the ids are P, A, B and index 0 is
    // shown.
    if (!selected.isLocal()) {
        m_picker->addItem(QString::fromStdString(selected.displayName) +
                          QStringLiteral(" (needs a key)"));
        m_pickerIDs.push_back(current);
    }
    for (const ModelInfo &model : listed) {
        m_picker->addItem(QString::fromStdString(model.displayName));
        m_pickerIDs.push_back(model.id);
    }
    // Stays -1 when the selected model is local but not in the list, for example because it was
    // removed. The picker then shows no choice rather than a wrong one.
    int shown = -1;
    for (size_t i = 0; i < m_pickerIDs.size(); ++i) {
        if (m_pickerIDs[i] == current) {
            shown = int(i);
            break;
        }
    }
    m_picker->setCurrentIndex(shown);
}

} // namespace ondrix
