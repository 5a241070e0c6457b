#include "OndrixSystem/SystemTools.h"

#include "OndrixSystem/Apps/OpenAppTool.h"
#include "OndrixSystem/Computer/ComputerToolset.h"
#include "OndrixSystem/Editor/TextEditorTool.h"
#include "OndrixSystem/Scripts/AppleScriptTool.h"
#include "OndrixSystem/Scripts/ShortcutsTool.h"
#include "OndrixSystem/Shell/BashTool.h"

#include <cassert>
#include <system_error>

namespace ondrix::SystemTools {

namespace {

std::filesystem::path folder(const std::string &setting)
{
    std::error_code error;
    // A relative folder is taken from the home folder, as everywhere the settings' folders are
    // used, not from wherever the program was started.
    std::filesystem::path path = FileAccessPolicy::settingFolder(setting);
    auto absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute;
}

} // namespace

std::filesystem::path workspace(const SettingsStore &settings)
{
    const std::filesystem::path path = folder(settings.current().codingWorkspace);
    std::error_code ignored; // a file in the way: the tools meet the problem there
    std::filesystem::create_directories(path, ignored);
    return path;
}

FileAccessPolicy editorPolicy(const SettingsStore &settings, const AppPaths &paths)
{
    const AppSettings current = settings.current();
    std::vector<std::filesystem::path> extraRoots;
    for (const auto &editable : current.editableFolders)
        extraRoots.push_back(folder(editable));
    return FileAccessPolicy(workspace(settings), extraRoots, paths.root);
}

Installed install(OndrixEngine &engine, const Desktop &desktop, bool includeComputer)
{
    assert(desktop.screen && desktop.input);
    const std::shared_ptr<SettingsStore> settings = engine.settings();
    const AppPaths paths = engine.paths();

    auto pool = std::make_shared<BashSessionPool>(kCommandTimeout,
                                                  [settings] { return workspace(*settings); });
    auto editor = std::make_shared<TextEditorTool>(
        paths.root / "backups", [settings, paths] { return editorPolicy(*settings, paths); });

    engine.registry()->registerTools({
        std::make_shared<BashTool>(pool),
        editor,
        std::make_shared<AppleScriptTool>(),
        std::make_shared<OpenAppTool>(desktop.applications),
        std::make_shared<ShortcutsTool>(),
    });

    auto computer = std::make_shared<ComputerController>(desktop.screen, desktop.input);
    if (includeComputer)
        engine.registry()->registerToolset(std::make_shared<ComputerToolset>(computer));
    return {std::move(pool), std::move(computer)};
}

} // namespace ondrix::SystemTools
