#pragma once
// The form in which the user picks a model provider, pastes and verifies its API key (for the
// custom chat-completions server: its base URL, the key being optional), removes a saved key and
// chooses the model. The same widget is embedded by the Account pane, the onboarding window and
// the snapshot renderer; each embedding keeps its own state.
//
// The form changes nothing itself: keys, the custom base URL and the fetched model lists change
// only through ProviderSetup's commands, the model choice through the application model's
// settings, and the form redraws on their signals. A stored key is only ever shown masked. GUI
// thread only.

#include "OndrixCore/Anthropic/ModelCatalog.h"
#include "OndrixCore/Anthropic/Provider.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;

namespace ondrix {

class AppModel;
class LinkButton;
class ProviderSetup;

class ProviderConnectForm final : public QWidget
{
    Q_OBJECT

public:
    // The widest the provider and model pickers grow, in points.
    static constexpr int kPickerMaximumWidth = 380;

    // Starts on `startProvider`, or on the Anthropic row when none is given. Keys and model
    // lists are `providers`'; the selected model and the custom provider's address are the
    // settings of `app`. Both must outlive the form.
    ProviderConnectForm(ProviderSetup &providers, AppModel &app,
                        std::optional<Provider> startProvider = {}, QWidget *parent = nullptr);
    ~ProviderConnectForm() override;

    // The provider row being set up.
    const Provider &provider() const { return m_provider; }
    // Whether a check is running.
    bool isWorking() const { return m_working; }

    // The provider's display name before " (", or the whole name.
    static QString shortName(const Provider &provider);
    // The key field's placeholder for `provider`.
    static QString placeholder(const Provider &provider);

    // Runs the check of the key field (and, for the custom provider, of the base URL) unless one
    // is already running; the main button and Return in the key field call it.
    void connectProvider();

signals:
    // A check ended and its result is shown.
    void checkFinished(bool ok);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void selectProvider(int index);
    void removeKey();
    void pasteKey();
    // Rebuilds what depends on the provider, the stored keys and the model lists.
    void refresh();
    void refreshButtons();
    void refreshStatus();
    void refreshModelPicker();
    // The models the picker offers for the present provider.
    std::vector<ModelInfo> models() const;
    bool hasStoredKey() const;
    bool canVerifyWithoutKey() const;

    ProviderSetup &m_providers;
    AppModel &m_app;
    Provider m_provider;
    std::optional<QString> m_status;
    bool m_ok = false;
    bool m_working = false;

    QComboBox *m_providerPicker = nullptr;
    QLabel *m_blurb = nullptr;
    QWidget *m_savedKeyRow = nullptr;
    QLabel *m_savedKeyText = nullptr;
    QLineEdit *m_baseURLField = nullptr;
    QLineEdit *m_keyField = nullptr;
    QPushButton *m_pasteButton = nullptr;
    QPushButton *m_mainButton = nullptr;
    LinkButton *m_keyLink = nullptr;
    QPushButton *m_removeButton = nullptr;
    QLabel *m_statusLabel = nullptr;
    QWidget *m_modelRow = nullptr;
    QComboBox *m_modelPicker = nullptr;
    QStandardItemModel *m_modelEntriesModel = nullptr;
    // The model ids of the picker's entries, by index; none for section headings.
    std::vector<std::optional<std::string>> m_modelEntries;
};

} // namespace ondrix
