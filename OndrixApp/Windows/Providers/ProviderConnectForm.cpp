#include "OndrixApp/Windows/Providers/ProviderConnectForm.h"

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/ProviderSetup.h"
#include "OndrixApp/Views/Chat/PanelStyle.h"
#include "OndrixApp/Views/HelpTip.h"
#include "OndrixApp/Views/Symbol.h"
#include "OndrixApp/Windows/Kit/LinkButton.h"
#include "OndrixApp/Windows/Kit/ProminentButton.h"
#include "OndrixApp/Windows/Kit/WindowText.h"
#include "OndrixCore/Foundation/Text.h"

#include <QClipboard>
#include <QComboBox>
#include <QCoroTask>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <algorithm>

namespace ondrix {

namespace {

// Where a local chat-completions server usually listens; shown as an example only.
constexpr auto kBaseURLExample = "http://localhost:1234/v1";

bool isCustom(const Provider &provider)
{
    return provider.id == Provider::custom().id;
}

// Whether `text` holds more than spaces and tabs (a line break counts as content: the key's
// check reports it rather than the button hiding it).
bool hasContent(const QString &text)
{
    return !trimmingSpacesAndTabs(text.toStdString()).empty();
}

int indexOf(const Provider &provider)
{
    const std::vector<Provider> &rows = Provider::all();
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [&](const Provider &row) { return row.id == provider.id; });
    return found == rows.end() ? 0 : int(found - rows.begin());
}

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

// A label showing a symbol at the size of `points` text.
// The symbol `name` as tall as a line of text at `points`.
QLabel *lineSymbol(const QString &name, const QColor &tint, double points, QWidget *parent)
{
    return symbolLabel(name, tint, QFontMetrics(windowtext::font(points)).height(), parent);
}

} // namespace

ProviderConnectForm::ProviderConnectForm(ProviderSetup &providers, AppModel &app,
                                         std::optional<Provider> startProvider, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_app(app),
      m_provider(startProvider.value_or(Provider::anthropic()))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // 1. The provider picker.
    auto *providerRow = new QWidget(this);
    auto *providerLayout = new QHBoxLayout(providerRow);
    providerLayout->setContentsMargins(0, 0, 0, 0);
    auto *providerLabel = new QLabel(QStringLiteral("Provider"), providerRow);
    m_providerPicker = new QComboBox(providerRow);
    m_providerPicker->setObjectName(QStringLiteral("providerPicker"));
    m_providerPicker->setAccessibleName(QStringLiteral("Provider"));
    providerLabel->setBuddy(m_providerPicker);
    for (const Provider &row : Provider::all())
        m_providerPicker->addItem(text(row.name));
    m_providerPicker->setCurrentIndex(indexOf(m_provider));
    providerLayout->addWidget(providerLabel);
    providerLayout->addWidget(m_providerPicker, 1);
    providerRow->setMaximumWidth(kPickerMaximumWidth);
    column->addWidget(providerRow);
    connect(m_providerPicker, &QComboBox::activated, this, &ProviderConnectForm::selectProvider);

    // 2. What the provider is.
    m_blurb = windowtext::runtimeLabel({}, windowtext::font(11), this);
    m_blurb->setObjectName(QStringLiteral("providerBlurb"));
    windowtext::setSecondary(*m_blurb);
    column->addWidget(m_blurb);

    // 3. The stored key, masked.
    m_savedKeyRow = new QWidget(this);
    m_savedKeyRow->setObjectName(QStringLiteral("savedKeyRow"));
    auto *savedLayout = new QHBoxLayout(m_savedKeyRow);
    savedLayout->setContentsMargins(0, 0, 0, 0);
    savedLayout->setSpacing(4);
    savedLayout->addWidget(
        lineSymbol(QStringLiteral("checkmark.seal.fill"), panelstyle::green(), 12, m_savedKeyRow));
    m_savedKeyText = windowtext::runtimeLabel({}, windowtext::font(12), m_savedKeyRow);
    m_savedKeyText->setObjectName(QStringLiteral("savedKeyText"));
    m_savedKeyText->setWordWrap(false);
    windowtext::setColour(*m_savedKeyText, panelstyle::green());
    savedLayout->addWidget(m_savedKeyText);
    savedLayout->addStretch(1);
    column->addWidget(m_savedKeyRow);

    // 4. The custom server's address.
    m_baseURLField = new QLineEdit(this);
    m_baseURLField->setObjectName(QStringLiteral("baseURLField"));
    m_baseURLField->setPlaceholderText(
        QStringLiteral("Base URL, e.g. %1 (LM Studio)").arg(QLatin1String(kBaseURLExample)));
    m_baseURLField->setAccessibleName(QStringLiteral("Base URL"));
    column->addWidget(m_baseURLField);
    connect(m_baseURLField, &QLineEdit::textChanged, this, &ProviderConnectForm::refreshButtons);

    // 5. The key field and "Paste".
    auto *keyRow = new QHBoxLayout();
    keyRow->setSpacing(8);
    m_keyField = new QLineEdit(this);
    m_keyField->setObjectName(QStringLiteral("keyField"));
    m_keyField->setEchoMode(QLineEdit::Password);
    m_keyField->setAccessibleName(QStringLiteral("API key"));
    keyRow->addWidget(m_keyField, 1);
    m_pasteButton = new QPushButton(QStringLiteral("Paste"), this);
    m_pasteButton->setObjectName(QStringLiteral("pasteButton"));
    setHelpTip(*m_pasteButton, QStringLiteral("Paste the key from the clipboard"));
    keyRow->addWidget(m_pasteButton);
    column->addLayout(keyRow);
    connect(m_keyField, &QLineEdit::textChanged, this, &ProviderConnectForm::refreshButtons);
    // Return checks even when the button is disabled: an empty field then says what is missing.
    connect(m_keyField, &QLineEdit::returnPressed, this, &ProviderConnectForm::connectProvider);
    connect(m_pasteButton, &QPushButton::clicked, this, &ProviderConnectForm::pasteKey);

    // 6. The main button, the key page's link and "Remove key".
    auto *buttonRow = new QHBoxLayout();
    buttonRow->setSpacing(8);
    m_mainButton = new ProminentButton(panelstyle::mnemonicFree(QStringLiteral("Save & verify")),
                                       ProminentButton::Size::regular, this);
    m_mainButton->setObjectName(QStringLiteral("mainButton"));
    buttonRow->addWidget(m_mainButton);
    connect(m_mainButton, &QPushButton::clicked, this, &ProviderConnectForm::connectProvider);
    m_keyLink = new LinkButton({}, {}, this);
    m_keyLink->setObjectName(QStringLiteral("keyLink"));
    buttonRow->addWidget(m_keyLink);
    buttonRow->addStretch(1);
    m_removeButton = new QPushButton(QStringLiteral("Remove key"), this);
    m_removeButton->setObjectName(QStringLiteral("removeKeyButton"));
    m_removeButton->setFont(windowtext::font(11));
    // Destructive: it deletes the stored key.
    windowtext::setColour(*m_removeButton, QColor(255, 59, 48));
    buttonRow->addWidget(m_removeButton);
    column->addLayout(buttonRow);
    connect(m_removeButton, &QPushButton::clicked, this, &ProviderConnectForm::removeKey);

    // 7. The status line.
    m_statusLabel = windowtext::runtimeLabel({}, windowtext::font(12), this);
    m_statusLabel->setObjectName(QStringLiteral("statusLine"));
    m_statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                           Qt::TextSelectableByKeyboard);
    column->addWidget(m_statusLabel);

    // 8. The model picker.
    m_modelRow = new QWidget(this);
    m_modelRow->setObjectName(QStringLiteral("modelRow"));
    auto *modelLayout = new QHBoxLayout(m_modelRow);
    modelLayout->setContentsMargins(0, 0, 0, 0);
    auto *modelLabel = new QLabel(QStringLiteral("Model"), m_modelRow);
    m_modelPicker = new QComboBox(m_modelRow);
    m_modelPicker->setObjectName(QStringLiteral("modelPicker"));
    m_modelPicker->setAccessibleName(QStringLiteral("Model"));
    m_modelEntriesModel = new QStandardItemModel(m_modelPicker);
    m_modelPicker->setModel(m_modelEntriesModel);
    modelLabel->setBuddy(m_modelPicker);
    modelLayout->addWidget(modelLabel);
    modelLayout->addWidget(m_modelPicker, 1);
    m_modelRow->setMaximumWidth(kPickerMaximumWidth);
    column->addWidget(m_modelRow);
    connect(m_modelPicker, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && size_t(index) < m_modelEntries.size() && m_modelEntries[size_t(index)] &&
            *m_modelEntries[size_t(index)] != m_app.settings().model) {
            m_app.updateSettings(
                [model = *m_modelEntries[size_t(index)]](AppSettings &s) { s.model = model; });
        }
        // The picker goes on showing the stored model until the saved one comes back.
        refreshModelPicker();
    });

    connect(&m_app, &AppModel::settingsChanged, this, &ProviderConnectForm::refresh);
    connect(&m_providers, &ProviderSetup::providerModelsChanged, this,
            &ProviderConnectForm::refresh);
    connect(&m_providers, &ProviderSetup::keysChanged, this, &ProviderConnectForm::refresh);
    refresh();
}

ProviderConnectForm::~ProviderConnectForm() = default;

QString ProviderConnectForm::shortName(const Provider &provider)
{
    const std::string::size_type cut = provider.name.find(" (");
    return text(cut == std::string::npos ? provider.name : provider.name.substr(0, cut));
}

QString ProviderConnectForm::placeholder(const Provider &provider)
{
    if (isCustom(provider))
        return QStringLiteral("API key (optional for local servers)");
    QString result = QStringLiteral("Paste your %1 API key").arg(shortName(provider));
    if (provider.keyPrefix)
        result += QStringLiteral(" (%1…)").arg(text(*provider.keyPrefix));
    return result;
}

void ProviderConnectForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shown by its window (not merely uncovered): the field starts from the stored address.
    if (!event->spontaneous())
        m_baseURLField->setText(text(m_app.settings().customProviderBaseURL));
}

void ProviderConnectForm::connectProvider()
{
    if (m_working)
        return;
    m_working = true;
    m_status = QStringLiteral("Checking with %1…").arg(shortName(m_provider));
    std::optional<std::string> baseURL;
    if (isCustom(m_provider))
        baseURL = m_baseURLField->text().toStdString();
    refresh();

    // The check keeps the provider, key and address it started with; its result comes back to
    // this form only while the form exists.
    [](QPointer<ProviderConnectForm> form, ProviderSetup *providers, Provider provider,
       std::string key, std::optional<std::string> baseURL) -> QCoro::Task<> {
        QCoro::Task<ProviderSetup::Connection> checking =
            providers->connect(std::move(provider), std::move(key), std::move(baseURL));
        const ProviderSetup::Connection result = co_await checking;
        if (!form)
            co_return;
        form->m_working = false;
        form->m_ok = result.ok;
        form->m_status = text(result.message);
        if (result.ok)
            form->m_keyField->clear();
        form->refresh();
        emit form->checkFinished(result.ok);
    }(QPointer<ProviderConnectForm>(this), &m_providers, m_provider,
                                                            m_keyField->text().toStdString(),
                                                            std::move(baseURL));
}

void ProviderConnectForm::selectProvider(int index)
{
    const std::vector<Provider> &rows = Provider::all();
    if (index < 0 || size_t(index) >= rows.size() || rows[size_t(index)].id == m_provider.id)
        return;
    m_provider = rows[size_t(index)];
    // A running check goes on; its result still lands here.
    m_status.reset();
    m_keyField->clear();
    m_ok = false;
    refresh();
}

void ProviderConnectForm::removeKey()
{
    if (!m_provider.secret)
        return;
    // The secret store answers on a worker; the answer comes back to this form only while it
    // exists.
    [](QPointer<ProviderConnectForm> form, ProviderSetup *providers,
       Provider provider) -> QCoro::Task<> {
        QCoro::Task<std::optional<std::string>> removing =
            providers->removeKey(std::move(provider));
        const std::optional<std::string> failure = co_await removing;
        if (!form)
            co_return;
        form->m_status = failure ? text(*failure) : QStringLiteral("Removed.");
        form->refresh();
    }(QPointer<ProviderConnectForm>(this), &m_providers, m_provider);
}

void ProviderConnectForm::pasteKey()
{
    // Plain text only: an image or nothing on the clipboard empties the field.
    const QClipboard *clipboard = QGuiApplication::clipboard();
    m_keyField->setText(clipboard ? clipboard->text() : QString());
}

bool ProviderConnectForm::hasStoredKey() const
{
    return m_provider.secret && m_providers.maskedKey(*m_provider.secret).has_value();
}

bool ProviderConnectForm::canVerifyWithoutKey() const
{
    if (hasStoredKey())
        return true;
    return isCustom(m_provider) && !m_baseURLField->text().isEmpty();
}

std::vector<ModelInfo> ProviderConnectForm::models() const
{
    if (m_provider.kind == Provider::Kind::anthropic)
        return ModelCatalog::all();
    const auto &lists = m_providers.providerModels();
    const auto found = lists.find(m_provider.id);
    return found == lists.end() ? std::vector<ModelInfo>() : found->second;
}

void ProviderConnectForm::refresh()
{
    {
        const QSignalBlocker blocker(m_providerPicker);
        m_providerPicker->setCurrentIndex(indexOf(m_provider));
    }
    QString blurb = text(m_provider.blurb);
    if (m_provider.kind != Provider::Kind::anthropic)
        blurb += QStringLiteral(" Screen control needs Claude; everything else works.");
    m_blurb->setText(blurb);

    const std::optional<std::string> masked =
        m_provider.secret ? m_providers.maskedKey(*m_provider.secret) : std::nullopt;
    m_savedKeyRow->setVisible(masked.has_value());
    m_savedKeyText->setText(masked ? QStringLiteral("Key saved: ") + text(*masked) : QString());
    m_removeButton->setVisible(masked.has_value());

    m_baseURLField->setVisible(isCustom(m_provider));
    m_keyField->setPlaceholderText(placeholder(m_provider));
    m_keyLink->setText(QStringLiteral("Get your %1 key →").arg(shortName(m_provider)));
    m_keyLink->setAddress(m_provider.keyURL);

    refreshButtons();
    refreshStatus();
    refreshModelPicker();
}

void ProviderConnectForm::refreshButtons()
{
    m_mainButton->setText(m_working ? QStringLiteral("Checking…")
                                    : panelstyle::mnemonicFree(QStringLiteral("Save & verify")));
    m_mainButton->setEnabled(!m_working &&
                             (hasContent(m_keyField->text()) || canVerifyWithoutKey()));
}

void ProviderConnectForm::refreshStatus()
{
    m_statusLabel->setVisible(m_status.has_value());
    m_statusLabel->setText(m_status.value_or(QString()));
    if (m_ok)
        windowtext::setColour(*m_statusLabel, panelstyle::green());
    else
        windowtext::setSecondary(*m_statusLabel);
}

void ProviderConnectForm::refreshModelPicker()
{
    const std::vector<ModelInfo> offered = models();
    const bool shown = !offered.empty() && (m_ok || hasStoredKey() || isCustom(m_provider));
    m_modelRow->setVisible(shown);
    const QSignalBlocker blocker(m_modelPicker);
    m_modelPicker->clear();
    m_modelEntries.clear();
    if (!shown)
        return;

    QStandardItemModel *entries = m_modelEntriesModel;
    const std::string &current = m_app.settings().model;
    int selected = -1;
    const auto addEntry = [&](const QString &title, const std::string &id) {
        auto *item = new QStandardItem(title);
        if (id == current)
            selected = entries->rowCount();
        entries->appendRow(item);
        m_modelEntries.emplace_back(id);
    };
    const auto addHeading = [&](const QString &title) {
        auto *item = new QStandardItem(title);
        item->setFlags(Qt::NoItemFlags);
        QFont heading = item->font();
        heading.setBold(true);
        item->setFont(heading);
        entries->appendRow(item);
        m_modelEntries.emplace_back(std::nullopt);
    };

    const bool listed = std::any_of(offered.begin(), offered.end(),
                                    [&](const ModelInfo &model) { return model.id == current; });
    if (!listed)
        addEntry(text(ModelCatalog::info(current).displayName) + QStringLiteral(" (current)"),
                 current);
    addHeading(m_provider.kind == Provider::Kind::anthropic ? QStringLiteral("Models")
                                                            : QStringLiteral("Recommended & paid"));
    for (const ModelInfo &model : offered) {
        if (!model.isFree())
            addEntry(text(model.displayName), model.id);
    }
    if (std::any_of(offered.begin(), offered.end(),
                    [](const ModelInfo &model) { return model.isFree(); })) {
        addHeading(QStringLiteral("Free models (rate-limited)"));
        for (const ModelInfo &model : offered) {
            if (model.isFree())
                addEntry(text(model.displayName), model.id);
        }
    }
    m_modelPicker->setCurrentIndex(selected);
}

} // namespace ondrix
