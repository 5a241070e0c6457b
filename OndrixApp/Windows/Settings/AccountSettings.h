#pragma once
// The Account pane of the settings window: the provider connection form, the overview of which
// providers have a key, and "About you", where the user's name is stored in the settings and
// remembered as a fact. The name field starts from the stored name each time the pane is shown;
// "Save" stores it exactly as typed and, when not empty, remembers "The user's name is …".
// GUI thread only.

#include "OndrixCore/Anthropic/Provider.h"

#include <QWidget>
#include <string_view>

class QLineEdit;
class QPushButton;

namespace ondrix {

class AppModel;
class ProviderConnectForm;

class AccountSettings final : public QWidget
{
    Q_OBJECT

public:
    explicit AccountSettings(AppModel &app, QWidget *parent = nullptr);

    // The provider the form starts on for the selected model `model`: the model's own provider,
    // or the Anthropic row when the model runs on the local server.
    static Provider startProvider(std::string_view model);

    ProviderConnectForm &form() const { return *m_form; }

    // Stores the name field's text as the user's name and remembers it when not empty.
    void saveName();

protected:
    void showEvent(QShowEvent *event) override;

private:
    AppModel &m_app;
    ProviderConnectForm *m_form = nullptr;
    QLineEdit *m_nameField = nullptr;
    QPushButton *m_saveButton = nullptr;
};

} // namespace ondrix
