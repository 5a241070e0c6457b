#pragma once
// The Permissions pane of the settings window, also the permissions step of the onboarding
// guide: for each grant the assistant's features need (screen recording, accessibility, the
// microphone, speech recognition) whether it holds on this desktop, with a button that helps the
// user give it, and a row for app automation that only explains. The pane keeps no statuses of
// its own: it reads them from the desktop whenever it is shown, when the model's settings change
// and at every "Refresh status" (each of which adds one to tick()). The checks can block on the
// display or the sound server, so they run on a worker, one check of each grant at a time in the
// whole program: asking while one runs (a refresh, another pane) waits for one more check, begun
// once that one has answered. A check that has not answered within kCheckSeconds says so in its
// row until it answers. Until the
// first reading has come back a row shows neither "Granted" nor its button.
// GUI thread only.

#include "Platform/PrivacyGrants.h"

#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace ondrix {

class AppModel;

class PermissionsSettings final : public QWidget
{
    Q_OBJECT

public:
    // How long a check may take before its row says that it did not finish.
    static constexpr double kCheckSeconds = 5;

    // The rows that show a status, in the pane's order.
    enum class Grant { screenRecording, accessibility, microphone, speechRecognition };
    static constexpr std::array kGrants = {Grant::screenRecording, Grant::accessibility,
                                           Grant::microphone, Grant::speechRecognition};

    // What the pane asks of the desktop. Each one left empty is the program's own (Permissions).
    struct Desktop
    {
        // The checks; called on workers, which may still run after the pane went (they hold
        // what they use). Permissions::grants() when null. Panes with the same checks share
        // the one that runs.
        std::shared_ptr<PrivacyGrants> grants;
        // Whether speech can be recognised now; called on a worker (a copy, kept while it
        // runs). Permissions::requestSpeech when empty.
        std::function<bool()> requestSpeech;
        // Helps the user give the grant of an anchor (Permissions::kScreenCapture …). GUI
        // thread. Permissions::openSettings when empty.
        std::function<void(const QString &anchor)> openSettings;
    };

    // `app` must outlive the pane. The first asks the program's own desktop.
    explicit PermissionsSettings(AppModel &app, QWidget *parent = nullptr);
    PermissionsSettings(AppModel &app, Desktop desktop, QWidget *parent = nullptr);

    // How often the statuses were asked to be read again; starts at 0 with each pane.
    int tick() const { return m_tick; }
    // The last status read for `grant`; none before the first reading came back.
    std::optional<bool> isGranted(Grant grant) const;
    // Whether the status of `grant` is being checked.
    bool isChecking(Grant grant) const { return m_waiting[size_t(grant)].status > 0; }
    // Whether the row of `grant` says that its check did not finish in time.
    bool isCheckUnfinished(Grant grant) const;

    // "Refresh status": adds one to tick() and reads every status again.
    void refreshStatus();
    // The grant button of `grant` ("Grant…"): screen recording and accessibility open their
    // settings at once and leave tick() alone; the microphone and speech recognition are checked
    // again on a worker, open their settings when still not granted, then refresh the statuses.
    void grant(Grant grant);
    // The Automation row's "Open…".
    void openAutomationSettings();

signals:
    // Every status a reading asked for came back and is shown.
    void statusesRead();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Row
    {
        QLabel *symbol = nullptr;
        QLabel *granted = nullptr;
        QLabel *unfinished = nullptr;
        QPushButton *button = nullptr;
        // Holds one of the three at a time (or none), as wide as the widest: a row keeps its
        // size as its check comes back, so a window sized to it never has to grow.
        QStackedLayout *status = nullptr;
    };
    // The checks a row waits for: its status, and its grant button's.
    struct Waiting
    {
        int status = 0; // its status checks asked for: the one running, and one after it
        bool statusOverdue = false;
        bool grant = false;
        bool grantOverdue = false;
    };

    void readStatuses();
    void recheckThenRefresh(Grant grant);
    // Asks for a check of `grant` (its status, or what its grant button asks) and runs `answered`
    // with the answer, or `overdue` first when the check is late; neither runs once the pane is
    // gone. The check that runs is shared. False when the pane already waits for that answer.
    bool ask(Grant grant, bool grantButton, std::function<void(bool)> answered,
             std::function<void()> overdue);
    void statusChecked(Grant grant, bool granted);
    void showStatus(Grant grant);

    AppModel &m_app;
    Desktop m_desktop;
    int m_tick = 0;
    bool m_shownBefore = false;
    std::array<std::optional<bool>, kGrants.size()> m_statuses;
    std::array<Waiting, kGrants.size()> m_waiting;
    std::array<Row, kGrants.size()> m_rows;
};

} // namespace ondrix
