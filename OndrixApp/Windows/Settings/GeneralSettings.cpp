/*
 * Builds the General pane of the settings window from six sections whose controls read and write
 * the application model's settings. Single values are tied to their controls by bindings, while
 * the folder and slug lists are redrawn by showFolders and showAutoApproved when the settings
 * change. Buttons never alter those lists directly: they ask the model for a change, and the rows
 * follow from its settingsChanged signal. The sections must be built before the first redraw,
 * since they create the containers that the redraws fill. The static helpers at the end prepare
 * model names, effort titles and home-relative paths.
 */
#include "OndrixApp/Windows/Settings/GeneralSettings.h"

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/HotkeyActions.h"
#include "OndrixApp/Views/Chat/PanelStyle.h"
#include "OndrixApp/Views/Symbol.h"
#include "OndrixApp/Windows/Kit/ElidingComboBox.h"
#include "OndrixApp/Windows/Kit/SectionBox.h"
#include "OndrixApp/Windows/Kit/SettingBinding.h"
#include "OndrixApp/Windows/Kit/WindowText.h"
#include "OndrixApp/Windows/Settings/AddAutoApproveField.h"
#include "OndrixCore/Anthropic/Provider.h"
#include "OndrixSystem/Editor/FileAccessPolicy.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace ondrix {

namespace {

// Buttons of the small control size.
constexpr double kSmallControlPoints = 11;

// The pointer to member picks which boolean of the settings the box stands for, so one helper
// serves every on/off setting in this pane.
QCheckBox *toggle(const QString &title, AppModel &app, bool AppSettings::*field, QWidget *parent)
{
    auto *box = new QCheckBox(title, parent);
    bindSetting(box, app, field);
    return box;
}

// A row of `label` and `control`, vertically centred; the control named after the label.
QWidget *labelled(const QString &label, QWidget *control, int stretch, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel *title = windowtext::fixedLabel(label, windowtext::font(13), row);
    title->setWordWrap(false);
    layout->addWidget(title, 0, Qt::AlignVCenter);
    control->setParent(row);
    control->setAccessibleName(label);
    layout->addWidget(control, stretch, Qt::AlignVCenter);
    // A control with no stretch keeps its natural width, and this spacer takes the rest of the
    // row. A control with stretch fills the row itself and needs no spacer.
    if (stretch == 0)
        layout->addStretch(1);
    return row;
}

QPushButton *smallButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFont(windowtext::font(kSmallControlPoints));
    // In a dialog a push button is auto-default unless told otherwise, so Return pressed in a
    // nearby field could set off "Remove" or "Add folder…".
    button->setAutoDefault(false);
    return button;
}

// A row of the lists: `label`, flexible space, a small "Remove" button doing `remove`.
QWidget *removableRow(QWidget *label, const QString &item, std::function<void()> remove,
                      QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    label->setParent(row);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    QPushButton *button = smallButton(QStringLiteral("Remove"), row);
    button->setObjectName(QStringLiteral("removeButton"));
    // Every button of a list reads "Remove"; the description tells a screen reader which entry
    // this one removes.
    button->setAccessibleDescription(item);
    // The row is the connection's context, so the handler goes when the row goes.
    QObject::connect(button, &QPushButton::clicked, row, std::move(remove));
    layout->addWidget(button, 0, Qt::AlignVCenter);
    return row;
}

// Hides and lets go of every row in `layout`; they go once the event loop gets to them, so a row
// whose button started this is not deleted under its own click.
void clearRows(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *row = item->widget()) {
            // Deletion waits for the event loop, so without hiding them the old rows would still
            // show in the container beside the new ones.
            row->hide();
            row->deleteLater();
        }
        // takeAt hands over the layout item, which must be deleted here. That does not delete the
        // widget inside it, hence the separate deleteLater.
        delete item;
    }
}

} // namespace

GeneralSettings::GeneralSettings(AppModel &app, Services services, QWidget *parent)
    : QWidget(parent), m_app(app), m_services(std::move(services))
{
    // Only services the caller left empty get the desktop's own version, so a caller can replace
    // the folder dialog without touching the rest. A chooser reports a cancelled dialog as an
    // empty string, which both users of it take as "change nothing".
    if (!m_services.chooseFolder)
        m_services.chooseFolder = [](QWidget *over) {
            return QFileDialog::getExistingDirectory(over, QString(), QString(),
                                                     QFileDialog::ShowDirsOnly);
        };
    if (!m_services.openFolder)
        m_services.openFolder = [](const QUrl &folder) { QDesktopServices::openUrl(folder); };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(shortcutsSection());
    column->addWidget(companionSection());
    column->addWidget(intelligenceSection());
    column->addWidget(computerSection());
    column->addWidget(dictationSection());
    column->addWidget(autoApproveSection());

    // The signal comes for a change to any setting. Both functions compare the stored list with
    // the one last shown, so flipping a checkbox, say, does not rebuild the rows.
    connect(&m_app, &AppModel::settingsChanged, this, [this] {
        showFolders();
        showAutoApproved();
    });
    // The signal tells only of later changes, so the stored lists are drawn once by hand. This has
    // to follow the sections above: the functions use the row containers, their layouts and the
    // "None" label without checking for null.
    showFolders();
    showAutoApproved();
}

// Passes an empty set of services, so the folder dialog and the folder opener are the built-in
// ones.
GeneralSettings::GeneralSettings(AppModel &app, QWidget *parent)
    : GeneralSettings(app, Services(), parent)
{}

QWidget *GeneralSettings::shortcutsSection()
{
    auto *box = new SectionBox(QStringLiteral("Shortcuts"),
                               QStringLiteral("Global shortcuts work in any app."), this);
    box->setObjectName(QStringLiteral("shortcuts"));
    // The order here is the order of the rows on screen, and also the order in which a clash
    // between shortcuts is looked up.
    HotkeySpec AppSettings::*const rows[] = {
        &AppSettings::askHotkey,
        &AppSettings::lookHotkey,
        &AppSettings::dictateHotkey,
    };
    for (HotkeySpec AppSettings::*const field : rows) {
        auto *row =
            new HotkeyRow(QString::fromUtf8(hotkeyActionTitle(field)),
                          SettingBinding<HotkeySpec>(m_app, field), m_services.hotkeys, box);
        // No two of the program's actions share keys: the recorder names the one that has them.
        row->setHeldBy([this, others = std::vector(std::begin(rows), std::end(rows)),
                        field](const HotkeySpec &spec) {
            // The lambda outlives this function, so it holds a copy of the field list rather than
            // a reference to the local array. Its own field is skipped, as recording the same keys
            // again is no clash. The settings are read at the time of the question, so changes
            // made in other rows count. Should two other actions hold the keys, the later one is
            // named: for the first row, dictate wins over look.
            std::optional<QString> holder;
            for (HotkeySpec AppSettings::*const otherField : others) {
                if (otherField != field && m_app.settings().*otherField == spec)
                    holder = QString::fromUtf8(hotkeyActionTitle(otherField));
            }
            return holder;
        });
        box->add(row);
    }

    auto *warning = new QWidget(box);
    warning->setObjectName(QStringLiteral("hotkeyWarning"));
    auto *layout = new QHBoxLayout(warning);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *icon = new QLabel(warning);
    icon->setPixmap(Symbol::icon(QStringLiteral("exclamationmark.triangle"), panelstyle::orange())
                        .pixmap(14, 14));
    layout->addWidget(icon, 0, Qt::AlignTop);
    QLabel *text = windowtext::runtimeLabel(QString(), windowtext::font(12), warning);
    text->setObjectName(QStringLiteral("hotkeyWarningText"));
    windowtext::setColour(*text, panelstyle::orange());
    layout->addWidget(text, 1);
    box->add(warning);

    // Shared by the signal and the first display below. The connection's context is the warning
    // widget, so the lambda cannot run after the widgets it writes to are gone. With no warning,
    // the text is emptied and the whole row, icon included, is hidden.
    const auto showWarning = [this, warning, text] {
        const std::optional<std::string> &said = m_app.hotkeyWarning();
        text->setText(said ? QString::fromStdString(*said) : QString());
        warning->setVisible(said.has_value());
    };
    connect(&m_app, &AppModel::hotkeyWarningChanged, warning, showWarning);
    showWarning();
    return box;
}

QWidget *GeneralSettings::companionSection()
{
    auto *box = new SectionBox(QStringLiteral("Companion"), QString(), this);
    box->add(toggle(QStringLiteral("Show the companion next to the cursor"), m_app,
                    &AppSettings::showCompanionWhenIdle, box));
    box->add(toggle(QStringLiteral("Follow the cursor"), m_app, &AppSettings::followCursor, box));
    box->add(
        toggle(QStringLiteral("Launch Ondrix at login"), m_app, &AppSettings::launchAtLogin, box));
    return box;
}

QWidget *GeneralSettings::intelligenceSection()
{
    auto *box = new SectionBox(QStringLiteral("Intelligence"), QString(), this);

    // A model's name and blurb, or an id of any length, ends in "…" where the box ends.
    auto *models = new ElidingComboBox(box);
    models->setObjectName(QStringLiteral("modelPicker"));
    models->setMinimumContentsLength(24);
    // The binding is a small value copied into the handler below, so it need not outlive this
    // function.
    const SettingBinding<std::string> model(m_app, &AppSettings::model);
    SettingFollower *follower =
        model.follow(models, [this, models](const std::string &) { showModels(models); });
    // The picker depends on more than its setting: the list itself grows or shrinks as providers
    // and the local server report their models. These signals run the same refill as a change of
    // setting.
    connect(&m_app, &AppModel::providerModelsChanged, follower, &SettingFollower::refresh);
    connect(&m_app, &AppModel::localModelsChanged, follower, &SettingFollower::refresh);
    // activated is sent only when the user picks an entry, not when code changes the index. With
    // currentIndexChanged, the clearing and refilling in showModels would write to the setting.
    connect(models, &QComboBox::activated, follower, [model, models, follower](int index) {
        const QString id = models->itemData(index).toString();
        // Entries without an id, such as the header of the free models, are not models and must
        // not reach the setting.
        if (!id.isEmpty())
            model.edit(follower, id.toStdString());
    });
    box->add(labelled(QStringLiteral("Model"), models, 1, box));

    // Both effort pickers offer the same list, so it is built once and each title stays paired
    // with its value.
    std::vector<std::pair<QString, Effort>> efforts;
    for (const Effort effort : kAllEfforts)
        efforts.emplace_back(effortTitle(effort), effort);
    const std::pair<QString, Effort AppSettings::*> pickers[] = {
        {QStringLiteral("Quick answers effort"), &AppSettings::companionEffort},
        {QStringLiteral("Background tasks effort"), &AppSettings::backgroundEffort},
    };
    for (const auto &[title, field] : pickers) {
        auto *picker = new QComboBox(box);
        picker->setObjectName(field == &AppSettings::companionEffort
                                  ? QStringLiteral("companionEffortPicker")
                                  : QStringLiteral("backgroundEffortPicker"));
        bindSetting(picker, m_app, field, efforts);
        box->add(labelled(title, picker, 0, box));
    }

    box->add(toggle(QStringLiteral("Allow web search and page reading"), m_app,
                    &AppSettings::enableWebSearch, box));

    auto *limit = new QSpinBox(box);
    limit->setObjectName(QStringLiteral("taskLimit"));
    // The range is set before the binding because a spin box clamps any value it is given to the
    // range in force, and the default range is 0 to 99.
    limit->setRange(kMinimumTasks, kMaximumTasks);
    limit->setSingleStep(1);
    bindSetting(limit, m_app, &AppSettings::maxConcurrentTasks);
    auto *row = new QWidget(box);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel *label = windowtext::runtimeLabel(QString(), windowtext::font(13), row);
    label->setObjectName(QStringLiteral("taskLimitLabel"));
    label->setWordWrap(false);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    limit->setParent(row);
    layout->addWidget(limit, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    // The label follows the setting on its own, apart from the spin box's binding, because the
    // number is part of its sentence. A stored 3 reads "Run up to 3 background tasks at once", and
    // the spin box takes the same sentence as its accessible name.
    SettingBinding<int64_t>(m_app, &AppSettings::maxConcurrentTasks)
        .follow(label, [label, limit](const int64_t &tasks) {
            const QString text = QStringLiteral("Run up to %1 background tasks at once").arg(tasks);
            label->setText(text);
            limit->setAccessibleName(text);
        });
    box->add(row);
    return box;
}

QWidget *GeneralSettings::computerSection()
{
    auto *box = new SectionBox(QStringLiteral("Computer control & coding"),
                               QStringLiteral("Ondrix can use apps, the terminal and your screen "
                                              "to get things done. Anything that changes "
                                              "something asks first."),
                               this);
    box->add(toggle(QStringLiteral("Let Ondrix use the mouse and keyboard when needed"), m_app,
                    &AppSettings::allowComputerControl, box));

    auto *workspace = new QWidget(box);
    auto *layout = new QHBoxLayout(workspace);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel *title =
        windowtext::fixedLabel(QStringLiteral("Coding workspace"), windowtext::font(13), workspace);
    title->setWordWrap(false);
    layout->addWidget(title, 0, Qt::AlignVCenter);
    auto *path = new QLineEdit(workspace);
    path->setObjectName(QStringLiteral("workspaceField"));
    path->setPlaceholderText(QStringLiteral("~/OndrixProjects"));
    path->setAccessibleName(QStringLiteral("Coding workspace"));
    // The field and the "Choose…" button write to the same setting; the button does not go through
    // the field.
    bindSetting(path, m_app, &AppSettings::codingWorkspace);
    layout->addWidget(path, 1, Qt::AlignVCenter);
    auto *choose = new QPushButton(QStringLiteral("Choose\u2026"), workspace);
    choose->setObjectName(QStringLiteral("chooseWorkspaceButton"));
    choose->setAutoDefault(false);
    connect(choose, &QPushButton::clicked, this, &GeneralSettings::chooseWorkspace);
    layout->addWidget(choose, 0, Qt::AlignVCenter);
    auto *open = new QPushButton(QStringLiteral("Open"), workspace);
    open->setObjectName(QStringLiteral("openWorkspaceButton"));
    open->setAutoDefault(false);
    connect(open, &QPushButton::clicked, this, &GeneralSettings::openWorkspace);
    layout->addWidget(open, 0, Qt::AlignVCenter);
    box->add(workspace);

    box->add(windowtext::fixedLabel(
        QStringLiteral("Other folders Ondrix may edit (e.g. your existing repos):"),
        windowtext::font(12), box));

    // Left empty here: showFolders fills it. Keeping the rows in a container of their own lets
    // them be replaced without disturbing the label above or the button below.
    m_folderRows = new QWidget(box);
    m_folderRows->setObjectName(QStringLiteral("editableFolders"));
    m_folderRowsLayout = new QVBoxLayout(m_folderRows);
    m_folderRowsLayout->setContentsMargins(0, 0, 0, 0);
    m_folderRowsLayout->setSpacing(10);
    box->add(m_folderRows);

    QPushButton *add = smallButton(QStringLiteral("Add folder\u2026"), box);
    add->setObjectName(QStringLiteral("addFolderButton"));
    connect(add, &QPushButton::clicked, this, &GeneralSettings::addEditableFolder);
    box->add(add, Qt::AlignLeft);
    return box;
}

QWidget *GeneralSettings::dictationSection()
{
    auto *box = new SectionBox(QStringLiteral("Dictation"), QString(), this);
    auto *mode = new QComboBox(box);
    mode->setObjectName(QStringLiteral("dictationModePicker"));
    // Each title is paired with the value it stores, so the wording or order can change without
    // altering what is saved.
    bindSetting(mode, m_app, &AppSettings::dictationInsertMode,
                std::vector<std::pair<QString, DictationInsertMode>>{
                    {QStringLiteral("Insert into the current app"), DictationInsertMode::paste},
                    {QStringLiteral("Copy to clipboard only"), DictationInsertMode::clipboardOnly},
                });
    box->add(labelled(QStringLiteral("When you stop dictating"), mode, 0, box));
    box->add(toggle(QStringLiteral("Clean up punctuation and filler words with Claude"), m_app,
                    &AppSettings::dictationCleanup, box));

    auto *locale = new QLineEdit(box);
    locale->setObjectName(QStringLiteral("localeField"));
    locale->setPlaceholderText(QStringLiteral("Language (e.g. en-US, en-GB, fr-FR)"));
    locale->setAccessibleName(QStringLiteral("Language"));
    locale->setMaximumWidth(260);
    bindSetting(locale, m_app, &AppSettings::dictationLocale);
    box->add(locale, Qt::AlignLeft);

    QLabel *note = windowtext::fixedLabel(
        QStringLiteral("Transcription happens on your computer. There's no length limit \u2014 "
                       "keep talking as long as you like."),
        windowtext::font(11), box);
    windowtext::setSecondary(*note);
    box->add(note);
    return box;
}

QWidget *GeneralSettings::autoApproveSection()
{
    auto *box =
        new SectionBox(QStringLiteral("Auto-approved actions"),
                       QStringLiteral("Actions that change or send things ask first, unless "
                                      "listed here."),
                       this);
    // Kept as a member because showAutoApproved shows it only while the set of slugs is empty.
    m_noSlugs = windowtext::fixedLabel(QStringLiteral("None \u2014 Ondrix always asks."),
                                       windowtext::font(12), box);
    m_noSlugs->setObjectName(QStringLiteral("noAutoApproved"));
    windowtext::setSecondary(*m_noSlugs);
    box->add(m_noSlugs);

    m_slugRows = new QWidget(box);
    m_slugRows->setObjectName(QStringLiteral("autoApproved"));
    m_slugRowsLayout = new QVBoxLayout(m_slugRows);
    m_slugRowsLayout->setContentsMargins(0, 0, 0, 0);
    m_slugRowsLayout->setSpacing(10);
    box->add(m_slugRows);

    // The field writes straight to the settings; its new slug appears in the rows above through
    // settingsChanged.
    box->add(new AddAutoApproveField(m_app, box));
    return box;
}

void GeneralSettings::showModels(QComboBox *picker)
{
    const ModelOptions options = modelOptions(m_app.availableModels());
    // Refilled from scratch, so the selection is lost here and has to be restored at the end.
    picker->clear();
    for (const ModelOption &option : options.paid)
        picker->addItem(option.text, QString::fromStdString(option.id));
    if (!options.free.empty()) {
        // The separator divides two groups, so it is left out when there are no paid models. With
        // two paid and three free ones, the paid take indices 0 and 1, the separator 2, the header
        // 3 and the free models 4 to 6.
        if (!options.paid.empty())
            picker->insertSeparator(picker->count());
        picker->addItem(QString::fromLatin1(kFreeModelsHeader));
        // A header, not a choice.
        if (auto *items = qobject_cast<QStandardItemModel *>(picker->model()))
            items->item(picker->count() - 1)->setFlags(Qt::NoItemFlags);
        for (const ModelOption &option : options.free)
            picker->addItem(option.text, QString::fromStdString(option.id));
    }
    // Must come last: a combo box selects its first entry by itself when filled from empty. If the
    // stored model is not in the list, findData gives -1 and the picker shows no selection, while
    // the setting keeps its value.
    picker->setCurrentIndex(picker->findData(QString::fromStdString(m_app.settings().model)));
}

void GeneralSettings::showFolders()
{
    const std::vector<std::string> &folders = m_app.settings().editableFolders;
    if (folders == m_shownFolders)
        return;
    // Remembers what is on screen, for the comparison above at the next change.
    m_shownFolders = folders;
    clearRows(m_folderRowsLayout);
    for (const std::string &folder : folders) {
        const QString path = QString::fromStdString(folder);
        // Made without a parent; removableRow puts it into the row, which then owns it.
        auto *label = new QWidget();
        auto *layout = new QHBoxLayout(label);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *icon = new QLabel(label);
        icon->setPixmap(Symbol::icon(QStringLiteral("folder")).pixmap(14, 14));
        layout->addWidget(icon, 0, Qt::AlignVCenter);
        QLabel *text = windowtext::runtimeLabel(path, windowtext::monospacedFont(12), label);
        text->setObjectName(QStringLiteral("folderPath"));
        text->setWordWrap(false);
        layout->addWidget(text, 0, Qt::AlignVCenter);
        m_folderRowsLayout->addWidget(removableRow(
            label, path,
            [app = &m_app, folder] {
                // The folder is captured by value at both levels, since the row may be gone by the
                // time the change runs. It is removed by its text, not its position, so a list
                // that has changed in the meantime cannot lose the wrong entry. The row itself
                // goes when the changed settings are announced.
                app->updateSettings([folder](AppSettings &settings) {
                    std::erase(settings.editableFolders, folder);
                });
            },
            m_folderRows));
    }
    m_folderRows->setVisible(!folders.empty());
}

void GeneralSettings::showAutoApproved()
{
    const std::set<std::string> &stored = m_app.settings().autoApproveTools;
    // A set keeps its slugs in ascending order.
    const std::vector<std::string> slugs(stored.begin(), stored.end());
    // Done before the early return, so the note matches the stored set even when the rows need no
    // rebuilding.
    m_noSlugs->setVisible(slugs.empty());
    if (slugs == m_shownSlugs)
        return;
    m_shownSlugs = slugs;
    clearRows(m_slugRowsLayout);
    for (const std::string &slug : slugs) {
        QLabel *label = windowtext::runtimeLabel(QString::fromStdString(slug),
                                                 windowtext::monospacedFont(12), nullptr);
        label->setObjectName(QStringLiteral("slug"));
        label->setWordWrap(false);
        m_slugRowsLayout->addWidget(removableRow(
            label, QString::fromStdString(slug),
            [app = &m_app, slug] {
                app->updateSettings(
                    [slug](AppSettings &settings) { settings.autoApproveTools.erase(slug); });
            },
            m_slugRows));
    }
    m_slugRows->setVisible(!slugs.empty());
}

// Splits the models into free and paid, keeping their given order within each group. A model named
// "M1" with the blurb "fast" reads "M1 — fast"; without a blurb it is just "M1". The id travels
// with the text, because it is what the picker stores.
GeneralSettings::ModelOptions GeneralSettings::modelOptions(const std::vector<ModelInfo> &models)
{
    ModelOptions options;
    for (const ModelInfo &model : models) {
        QString text = QString::fromStdString(model.displayName);
        if (!model.blurb.empty())
            text += QStringLiteral(" \u2014 ") + QString::fromStdString(model.blurb);
        const bool free = ModelCatalog::isFree(Provider::forModel(model.id), model.wireModelID());
        (free ? options.free : options.paid).push_back({text, model.id});
    }
    return options;
}

QString GeneralSettings::effortTitle(Effort effort)
{
    QString title = QString::fromStdString(toString(effort));
    // The first character may only be touched when there is one.
    if (!title.isEmpty())
        title[0] = title[0].toUpper();
    return title;
}

std::string GeneralSettings::abbreviatingHome(const std::string &path, const std::string &home)
{
    // Trailing slashes are dropped so that "/home/al/" and "/home/al" compare alike; the loop
    // stops at one character, so "/" survives to be turned away below.
    std::string folder = home;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // Without an absolute home below the root there is nothing sensible to shorten, and the path
    // is returned as it came.
    if (folder.empty() || folder == "/" || folder.front() != '/')
        return path;
    if (path == folder)
        return "~";
    // Only a whole folder name: the home /home/al is no part of /home/alice.
    if (path.starts_with(folder) && path[folder.size()] == '/')
        return "~" + path.substr(folder.size());
    return path;
}

std::string GeneralSettings::homeFolder()
{
    const std::string home = FileAccessPolicy::expandingTilde("~");
    // A tilde that comes back unexpanded means no home was found; the empty string makes
    // abbreviatingHome leave paths alone.
    return home == "~" ? std::string() : home;
}

void GeneralSettings::chooseWorkspace()
{
    const QString chosen = m_services.chooseFolder(this);
    if (chosen.isEmpty())
        return;
    const std::string path = abbreviatingHome(chosen.toStdString(), homeFolder());
    m_app.updateSettings([path](AppSettings &settings) { settings.codingWorkspace = path; });
}

void GeneralSettings::addEditableFolder()
{
    const QString chosen = m_services.chooseFolder(this);
    if (chosen.isEmpty())
        return;
    const std::string path = abbreviatingHome(chosen.toStdString(), homeFolder());
    m_app.updateSettings([path](AppSettings &settings) {
        // The search runs inside the change, on the very list about to be altered, and not on a
        // copy read earlier. Paths are compared in their shortened form: choosing "/home/al/src"
        // when "~/src" is listed adds nothing for the home "/home/al".
        std::vector<std::string> &folders = settings.editableFolders;
        if (std::find(folders.begin(), folders.end(), path) == folders.end())
            folders.push_back(path);
    });
}

void GeneralSettings::openWorkspace()
{
    const std::string folder = FileAccessPolicy::settingFolder(m_app.settings().codingWorkspace);
    if (folder.empty())
        return;
    // The folder is created first, because the setting may name one that does not exist yet. The
    // error code keeps a failure from throwing out of a button's click; the folder is then handed
    // to the opener regardless.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    m_services.openFolder(QUrl::fromLocalFile(QString::fromStdString(folder)));
}

} // namespace ondrix
