#include "OndrixApp/Windows/Settings/PermissionsSettings.h"

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Services/Permissions.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixApp/Views/Symbol.h"
#include "OndrixApp/Windows/Kit/Divider.h"
#include "OndrixApp/Windows/Kit/SectionBox.h"
#include "OndrixApp/Windows/Kit/WindowText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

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
        row.granted = windowtext::fixedLabel(QStringLiteral("Granted"), windowtext::font(11), line);
        row.granted->setObjectName(QStringLiteral("granted"));
        row.granted->setWordWrap(false);
        windowtext::setColour(*row.granted, kGreen);
        layout->addWidget(row.granted, 0, Qt::AlignVCenter);
        row.button = smallButton(QStringLiteral("Grant…"), line);
        row.button->setObjectName(QStringLiteral("grant"));
        row.button->setAccessibleDescription(QString::fromUtf8(text.title));
        layout->addWidget(row.button, 0, Qt::AlignVCenter);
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

QCoro::Task<> PermissionsSettings::readStatuses()
{
    const unsigned reading = ++m_reading;
    const std::shared_ptr<PrivacyGrants> checks = m_desktop.grants;
    // Named, not awaited as a temporary: GCC destroys the temporaries of a co_await expression
    // twice.
    QCoro::Task<std::array<bool, kGrants.size()>> checking = onWorkerThread(this, [checks] {
        PrivacyGrants &desktop = grantsOf(checks);
        return std::array<bool, kGrants.size()>{desktop.screenRecording(), desktop.accessibility(),
                                                desktop.microphone(), desktop.speechRecognition()};
    });
    const std::array<bool, kGrants.size()> statuses = co_await checking;
    if (reading != m_reading)
        co_return;
    for (const Grant grant : kGrants) {
        m_statuses[indexOf(grant)] = statuses[indexOf(grant)];
        showStatus(grant);
    }
    emit statusesRead();
}

QCoro::Task<> PermissionsSettings::recheckThenRefresh(Grant grant)
{
    // The desktop asks nobody: asking for the grant is checking it again.
    const std::shared_ptr<PrivacyGrants> checks = m_desktop.grants;
    std::function<bool()> check =
        grant == Grant::microphone
            ? std::function<bool()>([checks] { return grantsOf(checks).microphone(); })
            : m_desktop.requestSpeech;
    QCoro::Task<bool> asking = onWorkerThread(this, [check] { return check(); });
    const bool granted = co_await asking;
    if (!granted)
        m_desktop.openSettings(QString::fromUtf8(kRowTexts[indexOf(grant)].anchor));
    refreshStatus();
}

void PermissionsSettings::showStatus(Grant grant)
{
    const Row &row = m_rows[indexOf(grant)];
    const std::optional<bool> status = m_statuses[indexOf(grant)];
    const bool granted = status.value_or(false);
    row.symbol->setPixmap((granted ? Symbol::icon(QStringLiteral("checkmark.circle.fill"), kGreen)
                                   : Symbol::icon(QStringLiteral("circle.dashed"),
                                                  palette().color(QPalette::PlaceholderText)))
                              .pixmap(kSymbolSize, kSymbolSize));
    row.granted->setVisible(granted);
    row.button->setVisible(status.has_value() && !granted);
}

} // namespace ondrix
