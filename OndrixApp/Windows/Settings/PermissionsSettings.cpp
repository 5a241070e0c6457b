#include "OndrixApp/Windows/Settings/PermissionsSettings.h"

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Services/GuiTime.h"
#include "OndrixApp/Services/Permissions.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixApp/Views/Symbol.h"
#include "OndrixApp/Windows/Kit/Divider.h"
#include "OndrixApp/Windows/Kit/SectionBox.h"
#include "OndrixApp/Windows/Kit/WindowText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace ondrix {

namespace {

struct RowText
{
    const char *title;
    const char *explanation;
    const char *anchor;
};

// The rows with a status, in kGrants order.
constexpr std::array<RowText, PermissionsSettings::kGrants.size()> kRowTexts = {{
    {"Screen Recording", "See your screen, point things out, and operate apps visually.",
     Permissions::kScreenCapture},
    {"Accessibility", "Use the mouse and keyboard for you, and insert dictation into other apps.",
     Permissions::kAccessibility},
    {"Microphone", "Dictation.", Permissions::kMicrophone},
    {"Speech Recognition", "On-device transcription.", Permissions::kSpeechRecognition},
}};

constexpr int kSymbolSize = 18;

const QColor kGreen(52, 168, 83);

// The checks given, else the program's own, which are made on first use: on a worker, as making
// them connects to the display.
PrivacyGrants &grantsOf(const std::shared_ptr<PrivacyGrants> &given)
{
    return given ? *given : Permissions::grants();
}

size_t indexOf(PermissionsSettings::Grant grant)
{
    return size_t(grant);
}

bool checkOf(PrivacyGrants &desktop, PermissionsSettings::Grant grant)
{
    switch (grant) {
    case PermissionsSettings::Grant::screenRecording:
        return desktop.screenRecording();
    case PermissionsSettings::Grant::accessibility:
        return desktop.accessibility();
    case PermissionsSettings::Grant::microphone:
        return desktop.microphone();
    case PermissionsSettings::Grant::speechRecognition:
        return desktop.speechRecognition();
    }
    return false;
}

QPushButton *smallButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFont(windowtext::font(11));
    button->setAutoDefault(false);
    return button;
}

// A row's symbol, title with explanation, and room for what goes on its right.
QHBoxLayout *rowLayout(QWidget *row, QLabel *symbol, const QString &title,
                       const QString &explanation)
{
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    symbol->setFixedSize(kSymbolSize, kSymbolSize);
    layout->addWidget(symbol, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    QLabel *titleLabel = windowtext::fixedLabel(title, windowtext::font(13, QFont::Medium), row);
    titleLabel->setObjectName(QStringLiteral("title"));
    texts->addWidget(titleLabel);
    QLabel *explanationLabel = windowtext::fixedLabel(explanation, windowtext::font(11), row);
    windowtext::setSecondary(*explanationLabel);
    texts->addWidget(explanationLabel);
    layout->addLayout(texts, 1);
    return layout;
}

// A check that runs, shared by every pane that asks for the same check meanwhile: a check that
// hangs holds one worker however often the panes ask. Who asks while it runs gets one more check,
// begun after the first ends, so that an answer is never older than the asking. GUI thread only.
struct RunningCheck
{
    struct Asker
    {
        QPointer<QObject> pane;
        GuiTime *time; // the pane's, which outlives it
        bool status;   // a status reading, not a grant button
        std::function<void(bool)> answered;
        std::function<void()> overdue;
    };
    std::function<bool()> work;
    std::vector<Asker> askers;  // answered by this check
    std::vector<Asker> waiting; // asked while it ran: answered by the next
    bool overdue = false;
    DelayedWork limit;
};

// A check: whose checks (none for the program's own) and which of them.
using CheckKey = std::pair<const void *, size_t>;

// What the speech recognition row's button asks, beside the four status checks.
constexpr size_t kSpeechRequest = PermissionsSettings::kGrants.size();

std::map<CheckKey, std::shared_ptr<RunningCheck>> &runningChecks()
{
    static std::map<CheckKey, std::shared_ptr<RunningCheck>> checks;
    return checks;
}

void startCheck(CheckKey key, const std::shared_ptr<RunningCheck> &check);

QCoro::Task<> runCheck(CheckKey key, std::shared_ptr<RunningCheck> running)
{
    // Named, not awaited as a temporary: GCC destroys the temporaries of a co_await expression
    // twice.
    QCoro::Task<bool> checking =
        onWorkerThread(std::weak_ptr<RunningCheck>(running), [work = running->work] {
            try {
                return work();
            } catch (...) {
                return false; // a check that fails finds nothing granted
            }
        });
    const bool granted = co_await checking;
    running->limit.cancel();
    // Answered first, in the order asked, so that no answer of the next check comes before this
    // one's. Whoever asks meanwhile (an answer may) waits for the next check.
    running->overdue = false;
    for (const RunningCheck::Asker &asker : std::exchange(running->askers, {})) {
        if (asker.pane)
            asker.answered(granted);
    }
    std::vector<RunningCheck::Asker> waiting = std::exchange(running->waiting, {});
    std::erase_if(waiting, [](const RunningCheck::Asker &asker) { return !asker.pane; });
    std::map<CheckKey, std::shared_ptr<RunningCheck>> &checks = runningChecks();
    if (!waiting.empty()) {
        auto next = std::make_shared<RunningCheck>();
        next->work = running->work;
        next->askers = std::move(waiting);
        checks[key] = next;
        startCheck(key, next);
    } else if (const auto found = checks.find(key);
               found != checks.end() && found->second == running) {
        checks.erase(found);
    }
}

void startCheck(CheckKey key, const std::shared_ptr<RunningCheck> &check)
{
    // The first asker's pane is there: it has just asked, or has just been found living.
    GuiTime &time = *check->askers.front().time;
    check->limit = time.runAfter(
        PermissionsSettings::kCheckSeconds, [late = std::weak_ptr<RunningCheck>(check)] {
            const std::shared_ptr<RunningCheck> lateCheck = late.lock();
            if (!lateCheck)
                return;
            lateCheck->overdue = true;
            for (const auto *list : {&lateCheck->askers, &lateCheck->waiting}) {
                for (const RunningCheck::Asker &asker : *list) {
                    if (asker.pane)
                        asker.overdue();
                }
            }
        });
    runCheck(key, check);
}

} // namespace

PermissionsSettings::PermissionsSettings(AppModel &app, QWidget *parent)
    : PermissionsSettings(app, Desktop(), parent)
{}

PermissionsSettings::PermissionsSettings(AppModel &app, Desktop desktop, QWidget *parent)
    : QWidget(parent), m_app(app), m_desktop(std::move(desktop))
{
    if (!m_desktop.requestSpeech)
        m_desktop.requestSpeech = [] { return Permissions::requestSpeech(); };
    if (!m_desktop.openSettings)
        m_desktop.openSettings = [](const QString &anchor) { Permissions::openSettings(anchor); };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Nothing here is allowed per application, so the words speak of the desktop's own
    // settings rather than of a privacy pane.
    auto *box = new SectionBox(QStringLiteral("Permissions"),
                               QStringLiteral("Ondrix only uses what each feature needs. After "
                                              "changing your desktop's settings, you may need to "
                                              "relaunch Ondrix."),
                               this);
    column->addWidget(box);

    for (const Grant grant : kGrants) {
        const RowText &text = kRowTexts[indexOf(grant)];
        Row &row = m_rows[indexOf(grant)];
        auto *line = new QWidget(box);
        line->setObjectName(QStringLiteral("grantRow"));
        line->setAccessibleName(QString::fromUtf8(text.title));
        row.symbol = new QLabel(line);
        row.symbol->setObjectName(QStringLiteral("symbol"));
        QHBoxLayout *layout = rowLayout(line, row.symbol, QString::fromUtf8(text.title),
                                        QString::fromUtf8(text.explanation));
        auto *slot = new QWidget(line);
        row.status = new QStackedLayout(slot);
        row.status->setContentsMargins(0, 0, 0, 0);
        row.status->addWidget(new QWidget(slot)); // no status yet
        row.granted = windowtext::fixedLabel(QStringLiteral("Granted"), windowtext::font(11), slot);
        row.granted->setObjectName(QStringLiteral("granted"));
        row.granted->setWordWrap(false);
        row.granted->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        windowtext::setColour(*row.granted, kGreen);
        row.status->addWidget(row.granted);
        // A late check still offers the grant's help beside its note; the note keeps its room
        // when hidden, so the page is as wide either way.
        auto *buttonPage = new QWidget(slot);
        auto *buttonLine = new QHBoxLayout(buttonPage);
        buttonLine->setContentsMargins(0, 0, 0, 0);
        row.unfinished = windowtext::fixedLabel(QStringLiteral("The check did not finish"),
                                                windowtext::font(11), buttonPage);
        row.unfinished->setObjectName(QStringLiteral("unfinished"));
        row.unfinished->setWordWrap(false);
        windowtext::setSecondary(*row.unfinished);
        QSizePolicy keepsRoom = row.unfinished->sizePolicy();
        keepsRoom.setRetainSizeWhenHidden(true);
        row.unfinished->setSizePolicy(keepsRoom);
        buttonLine->addWidget(row.unfinished, 0, Qt::AlignVCenter);
        row.button = smallButton(QStringLiteral("Grant…"), buttonPage);
        row.button->setObjectName(QStringLiteral("grant"));
        row.button->setAccessibleDescription(QString::fromUtf8(text.title));
        buttonLine->addWidget(row.button, 0, Qt::AlignVCenter);
        row.status->addWidget(buttonPage);
        layout->addWidget(slot, 0, Qt::AlignVCenter);
        connect(row.button, &QPushButton::clicked, this, [this, grant] { this->grant(grant); });
        box->add(line);
        box->add(makeDivider(box));
        showStatus(grant);
    }

    auto *automation = new QWidget(box);
    automation->setObjectName(QStringLiteral("automationRow"));
    automation->setAccessibleName(QStringLiteral("Automation"));
    auto *gears = new QLabel(automation);
    gears->setPixmap(
        Symbol::icon(QStringLiteral("gearshape.2"), palette().color(QPalette::PlaceholderText))
            .pixmap(kSymbolSize, kSymbolSize));
    QHBoxLayout *automationLayout =
        rowLayout(automation, gears, QStringLiteral("Automation"),
                  QStringLiteral("AppleScript and Shortcuts are not available on Linux."));
    QPushButton *open = smallButton(QStringLiteral("Open…"), automation);
    open->setObjectName(QStringLiteral("open"));
    open->setAccessibleDescription(QStringLiteral("Automation"));
    automationLayout->addWidget(open, 0, Qt::AlignVCenter);
    connect(open, &QPushButton::clicked, this, &PermissionsSettings::openAutomationSettings);
    box->add(automation);

    auto *refreshRow = new QHBoxLayout();
    refreshRow->setContentsMargins(0, 0, 0, 0);
    QPushButton *refresh = smallButton(QStringLiteral("Refresh status"), this);
    refresh->setObjectName(QStringLiteral("refresh"));
    connect(refresh, &QPushButton::clicked, this, &PermissionsSettings::refreshStatus);
    refreshRow->addWidget(refresh);
    refreshRow->addStretch();
    column->addLayout(refreshRow);
    column->addStretch();

    // A grant changed elsewhere shows at the pane's next reading.
    connect(&m_app, &AppModel::settingsChanged, this, [this] { readStatuses(); });
    readStatuses();
}

std::optional<bool> PermissionsSettings::isGranted(Grant grant) const
{
    return m_statuses[indexOf(grant)];
}

bool PermissionsSettings::isCheckUnfinished(Grant grant) const
{
    const Waiting &waiting = m_waiting[indexOf(grant)];
    return (waiting.status > 0 && waiting.statusOverdue) || (waiting.grant && waiting.grantOverdue);
}

void PermissionsSettings::refreshStatus()
{
    ++m_tick;
    readStatuses();
}

void PermissionsSettings::grant(Grant grant)
{
    switch (grant) {
    case Grant::screenRecording:
    case Grant::accessibility:
        // Nothing on this desktop asks the user for these: the settings' help is all there is,
        // and the row changes at the pane's next reading.
        m_desktop.openSettings(QString::fromUtf8(kRowTexts[indexOf(grant)].anchor));
        return;
    case Grant::microphone:
    case Grant::speechRecognition:
        recheckThenRefresh(grant);
        return;
    }
}

void PermissionsSettings::openAutomationSettings()
{
    m_desktop.openSettings(QString::fromLatin1(Permissions::kAutomation));
}

void PermissionsSettings::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first showing follows the reading the pane started when it was made.
    if (std::exchange(m_shownBefore, true))
        readStatuses();
}

void PermissionsSettings::readStatuses()
{
    // All are marked first: an answer that is there at once must not end the reading early.
    for (const Grant grant : kGrants)
        ++m_waiting[indexOf(grant)].status;
    for (const Grant grant : kGrants) {
        const bool asked = ask(
            grant, false, [this, grant](bool granted) { statusChecked(grant, granted); },
            [this, grant] {
                m_waiting[indexOf(grant)].statusOverdue = true;
                showStatus(grant);
            });
        if (!asked)
            --m_waiting[indexOf(grant)].status;
    }
}

void PermissionsSettings::statusChecked(Grant grant, bool granted)
{
    Waiting &waiting = m_waiting[indexOf(grant)];
    --waiting.status;
    // A check still to come has a time of its own.
    waiting.statusOverdue = false;
    m_statuses[indexOf(grant)] = granted;
    showStatus(grant);
    if (std::none_of(m_waiting.begin(), m_waiting.end(),
                     [](const Waiting &row) { return row.status > 0; }))
        emit statusesRead();
}

void PermissionsSettings::recheckThenRefresh(Grant grant)
{
    // The desktop asks nobody: asking for the grant is checking it again. A second click while
    // that runs asks nothing more.
    Waiting &waiting = m_waiting[indexOf(grant)];
    if (std::exchange(waiting.grant, true))
        return;
    ask(
        grant, true,
        [this, grant](bool granted) {
            Waiting &row = m_waiting[indexOf(grant)];
            row.grant = false;
            row.grantOverdue = false;
            if (!granted)
                m_desktop.openSettings(QString::fromUtf8(kRowTexts[indexOf(grant)].anchor));
            refreshStatus();
        },
        [this, grant] {
            m_waiting[indexOf(grant)].grantOverdue = true;
            showStatus(grant);
        });
}

bool PermissionsSettings::ask(Grant grant, bool grantButton, std::function<void(bool)> answered,
                              std::function<void()> overdue)
{
    const std::shared_ptr<PrivacyGrants> checks = m_desktop.grants;
    // The microphone's button checks the microphone again: the same check as its status.
    const bool requestingSpeech = grantButton && grant == Grant::speechRecognition;
    const CheckKey key(checks.get(), requestingSpeech ? kSpeechRequest : indexOf(grant));
    RunningCheck::Asker asker{this, &m_app.time(), !grantButton, std::move(answered), overdue};

    std::map<CheckKey, std::shared_ptr<RunningCheck>> &running = runningChecks();
    if (const auto found = running.find(key); found != running.end()) {
        RunningCheck &check = *found->second;
        // One wait for the next check is enough for a reading.
        if (std::any_of(check.waiting.begin(), check.waiting.end(), [&](const auto &other) {
                return other.pane == this && other.status == asker.status;
            }))
            return false;
        check.waiting.push_back(std::move(asker));
        if (check.overdue)
            overdue();
        return true;
    }

    auto check = std::make_shared<RunningCheck>();
    // The checks are held while they run, so that no other can take their place in the key.
    check->work =
        requestingSpeech
            ? std::function<bool()>(
                  [checks, request = m_desktop.requestSpeech] { return request(); })
            : std::function<bool()>([checks, grant] { return checkOf(grantsOf(checks), grant); });
    check->askers.push_back(std::move(asker));
    running.emplace(key, check);
    startCheck(key, check);
    return true;
}

void PermissionsSettings::showStatus(Grant grant)
{
    const Row &row = m_rows[indexOf(grant)];
    const std::optional<bool> status = m_statuses[indexOf(grant)];
    // A check that did not finish leaves the grant unknown: the row says so, and still offers
    // its help.
    const bool unfinished = isCheckUnfinished(grant);
    const bool granted = status.value_or(false) && !unfinished;
    row.symbol->setPixmap((granted ? Symbol::icon(QStringLiteral("checkmark.circle.fill"), kGreen)
                                   : Symbol::icon(QStringLiteral("circle.dashed"),
                                                  palette().color(QPalette::PlaceholderText)))
                              .pixmap(kSymbolSize, kSymbolSize));
    row.unfinished->setVisible(unfinished);
    QWidget *shown = row.status->widget(0);
    if (granted)
        shown = row.granted;
    else if (status.has_value() || unfinished)
        shown = row.button->parentWidget();
    row.status->setCurrentWidget(shown);
}

} // namespace ondrix
