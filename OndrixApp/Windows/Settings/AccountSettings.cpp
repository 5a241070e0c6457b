/*
 * Builds the Account pane and moves the user's name between its field and the application model.
 * The constructor stacks three sections but leaves the name field empty; showEvent fills it, so
 * saveName called before the first show would store an empty name. The form and the provider list
 * are given the same provider setup, which is how the list hears of changed keys.
 */
#include "OndrixApp/Windows/Settings/AccountSettings.h"

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Windows/Kit/SectionBox.h"
#include "OndrixApp/Windows/Providers/ProviderConnectForm.h"
#include "OndrixApp/Windows/Providers/ProvidersOverview.h"
#include "OndrixCore/Anthropic/ModelCatalog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace ondrix {

AccountSettings::AccountSettings(AppModel &app, QWidget *parent) : QWidget(parent), m_app(app)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Spare height stays below the sections instead of being spread between them.
    column->setAlignment(Qt::AlignTop);

    auto *provider = new SectionBox(
        QStringLiteral("AI provider"),
        QStringLiteral("Use your own key from any supported provider. Keys live in your keyring "
                       "(Secret Service) and are only sent to that provider."),
        this);
    m_form = new ProviderConnectForm(app.providerSetup(), app, startProvider(app.settings().model),
                                     provider);
    provider->add(m_form);
    column->addWidget(provider);

    auto *overview = new SectionBox(QStringLiteral("Connected providers"), {}, this);
    overview->add(new ProvidersOverview(app.providerSetup(), app, overview));
    column->addWidget(overview);

    auto *about = new SectionBox(QStringLiteral("About you"),
                                 QStringLiteral("Used to personalise drafts. Ondrix also "
                                                "remembers what you tell it (see Memory)."),
                                 this);
    auto *row = new QWidget(about);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(8);
    m_nameField = new QLineEdit(row);
    m_nameField->setObjectName(QStringLiteral("nameField"));
    m_nameField->setPlaceholderText(QStringLiteral("Your name"));
    m_nameField->setAccessibleName(QStringLiteral("Your name"));
    rowLayout->addWidget(m_nameField, 1, Qt::AlignVCenter);
    m_saveButton = new QPushButton(QStringLiteral("Save"), row);
    m_saveButton->setObjectName(QStringLiteral("saveNameButton"));
    rowLayout->addWidget(m_saveButton, 0, Qt::AlignVCenter);
    about->add(row);
    column->addWidget(about);
    connect(m_saveButton, &QPushButton::clicked, this, &AccountSettings::saveName);
}

Provider AccountSettings::startProvider(std::string_view model)
{
    // The catalogue's id for the model picks the provider: "openrouter:m1" gives openrouter, while
    // "local:llama3" gives a provider of kind local and so falls back to Anthropic.
    const Provider &provider = Provider::forModel(ModelCatalog::info(model).id);
    return provider.kind == Provider::Kind::local ? Provider::anthropic() : provider;
}

void AccountSettings::saveName()
{
    // Stored as typed; the memory store trims the fact.
    const std::string name = m_nameField->text().toStdString();
    // The lambda holds its own copy of the name, as the change goes through the store queue and
    // may run after this function has returned.
    m_app.updateSettings([name](AppSettings &settings) { settings.userName = name; });
    // An empty name still clears the setting above but adds no fact. For "  Al " the setting keeps
    // its spaces, and the text handed over here is "The user's name is   Al ".
    if (!name.empty())
        m_app.remember("The user's name is " + name);
}

void AccountSettings::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shown by its window (not merely uncovered): unsaved typing gives way to the stored name.
    if (!event->spontaneous())
        m_nameField->setText(QString::fromStdString(m_app.settings().userName));
}

} // namespace ondrix
