#pragma once
// The content of the onboarding window: a guide of four steps (what the assistant can do,
// connecting an AI model with a provider key or a model of the local model server, the
// permissions, the global shortcuts) with step dots and Back / Continue below. Finishing it
// records that onboarding was completed, closes the window and opens the home window.
//
// The step, the local models found and the line saying what the last search found live with the
// view, which the window keeps when it is closed: the guide opens again where it was left. The
// model step embeds the provider connection form and the permissions step the Permissions pane,
// each with its own state. Only the model step holds Continue back, until the selected model can
// be used. The search for local models asks the engine's own address of the local model server
// on a worker; searches are not serialised, each shows its own answer when it ends. GUI thread
// only.

#include "OndrixApp/Windows/Settings/PermissionsSettings.h"
#include "OndrixCore/Anthropic/ModelCatalog.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace ondrix {

class AppModel;

class OnboardingView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kStepCount = 4;
    // Where the local model server's downloads are.
    static constexpr const char *kOllamaDownloadPage = "https://ollama.com/download";

    // `app` must outlive the view; `desktop` goes to the embedded Permissions pane.
    explicit OnboardingView(AppModel &app, PermissionsSettings::Desktop desktop = {},
                            QWidget *parent = nullptr);

    // The step shown: 0 welcome, 1 model, 2 permissions, 3 shortcuts.
    int step() const { return m_step; }
    // The local models as the model last listed them, once a search ran here (none before),
    // and the line that says what the search found.
    const std::vector<ModelInfo> &localModels() const;
    const std::optional<QString> &localStatus() const { return m_localStatus; }

    // The footer's buttons: the previous step; the next one (held back on the model step while
    // the selected model cannot be used); and, on the last step, finishing the guide.
    void back();
    void next();
    void finish();

    // Searches the local model server ("Find local models"). A provider model that is selected
    // gives way to the first model found; a selected local model stays.
    void findLocalModels();

    // The search's line for `count` models found (none: the line that says how to get one).
    static QString searchResultText(size_t count);

    // The height the tallest step needs at `width`, with the footer: the window's fixed size
    // grows to it, so that no step scrolls.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

signals:
    // A search for local models ended and its answer is shown.
    void searchFinished();

private:
    QWidget *welcomeStep();
    QWidget *modelStep();
    QWidget *permissionsStep(PermissionsSettings::Desktop desktop);
    QWidget *shortcutsStep();
    QCoro::Task<> search();
    // Shows the step, its footer and what follows the settings and the search.
    void refresh();
    void refreshPicker();

    AppModel &m_app;
    int m_step = 0;
    // Whether a search ran: the picker offers the listed models only after one.
    bool m_searched = false;
    std::optional<QString> m_localStatus;

    QStackedWidget *m_pages = nullptr;
    QWidget *m_divider = nullptr;
    QHBoxLayout *m_footer = nullptr;
    QWidget *m_dots = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_continue = nullptr;
    QPushButton *m_start = nullptr;
    QWidget *m_pickerRow = nullptr;
    QComboBox *m_picker = nullptr;
    // The model ids of the picker's entries, by index.
    std::vector<std::string> m_pickerIDs;
    QLabel *m_statusLabel = nullptr;
    QLabel *m_askKeys = nullptr;
    QLabel *m_lookKeys = nullptr;
    QLabel *m_dictateKeys = nullptr;
};

} // namespace ondrix
