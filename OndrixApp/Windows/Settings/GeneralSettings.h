#pragma once
// The General pane of the settings window, six section boxes: the three global shortcuts (with
// the warning naming those another program holds), the companion, the model with its efforts and
// the background task limit, control of the computer with the folders Ondrix may code and edit
// in, dictation, and the actions that run without asking. Every control shows
// AppModel::settings() and writes its one field through a SettingBinding; the buttons that choose
// a folder or change a list hand their mutations to AppModel::updateSettings(). The pane keeps no
// copy of the settings: it is redrawn from the model's settings, shortcut warning and model
// lists whenever they change, and its only state of its own is the text of the field that adds an
// auto-approved action. GUI thread only.

#include "OndrixApp/Windows/Settings/HotkeyRow.h"
#include "OndrixCore/Anthropic/ModelCatalog.h"
#include "OndrixCore/Values/Effort.h"

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace ondrix {

class AppModel;

class GeneralSettings final : public QWidget
{
    Q_OBJECT

public:
    // What the pane uses of the desktop; each one left empty is the program's own.
    struct Services
    {
        // The shortcut rows' registry and beep.
        HotkeyRow::Services hotkeys;
        // Asks the user for a folder (a modal dialog over `parent`); empty when cancelled.
        // QFileDialog::getExistingDirectory when empty.
        std::function<QString(QWidget *parent)> chooseFolder;
        // Shows a folder in the file manager; QDesktopServices::openUrl when empty.
        std::function<void(const QUrl &folder)> openFolder;
    };

    // One entry of the model picker: its text and the model id it selects.
    struct ModelOption
    {
        QString text;
        std::string id;

        friend bool operator==(const ModelOption &, const ModelOption &) = default;
    };

    // The model picker's entries: the models that cost money, then those that are free, each in
    // the order given.
    struct ModelOptions
    {
        std::vector<ModelOption> paid;
        std::vector<ModelOption> free;
    };

    // The header of the picker's free models.
    static constexpr const char *kFreeModelsHeader = "Free models";
    // The limits of the background task limit.
    static constexpr int kMinimumTasks = 1;
    static constexpr int kMaximumTasks = 8;

    // `app` must outlive the pane.
    GeneralSettings(AppModel &app, Services services, QWidget *parent = nullptr);
    // The same with the program's own services.
    explicit GeneralSettings(AppModel &app, QWidget *parent = nullptr);

    // The picker's entries for `models` (AppModel::availableModels()): "name — blurb" (the name
    // alone when a model has no blurb), free ones by the catalogue's rule for the model's
    // provider and its name on the wire.
    static ModelOptions modelOptions(const std::vector<ModelInfo> &models);
    // An effort's name in its picker: the raw value with its first letter upper-cased ("Xhigh").
    static QString effortTitle(Effort effort);
    // `path` as stored: a `home` at its start (the whole path, or followed by "/") written as
    // "~"; any other path, and every path when `home` is empty or the root, as it is.
    static std::string abbreviatingHome(const std::string &path, const std::string &home);

    // What the buttons do. "Choose…": the chosen folder becomes the coding workspace. "Add
    // folder…": the chosen folder joins the editable folders unless it is there. "Open": the
    // workspace, its "~" expanded as the editor's tools expand it, is created with its parents
    // (a failure is ignored) and shown in the file manager.
    void chooseWorkspace();
    void addEditableFolder();
    void openWorkspace();

private:
    QWidget *shortcutsSection();
    QWidget *companionSection();
    QWidget *intelligenceSection();
    QWidget *computerSection();
    QWidget *dictationSection();
    QWidget *autoApproveSection();

    // Redraws the model picker from the model's lists and selects the stored model.
    void showModels(QComboBox *picker);
    // Redraws the rows of the editable folders and of the auto-approved actions when they
    // changed.
    void showFolders();
    void showAutoApproved();
    // The home folder as the editor's tools find it; empty when none is known.
    static std::string homeFolder();

    AppModel &m_app;
    Services m_services;
    QWidget *m_folderRows = nullptr;
    QVBoxLayout *m_folderRowsLayout = nullptr;
    // What the rows show; none before they were first built.
    std::optional<std::vector<std::string>> m_shownFolders;
    QWidget *m_slugRows = nullptr;
    QVBoxLayout *m_slugRowsLayout = nullptr;
    QLabel *m_noSlugs = nullptr;
    std::optional<std::vector<std::string>> m_shownSlugs;
};

} // namespace ondrix
