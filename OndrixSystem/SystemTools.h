#pragma once
// Puts the desktop control tools into the engine's tool registry in one step: the shell session
// pool with the bash tool, the text editor, the script, app and Shortcuts tools, and, when
// allowed, the computer-control toolset. The application calls it once per launch with this
// session's desktop and keeps the two long-lived objects it returns.
//
// The workspace and the editor's folders are read from the settings at every use, so a change
// of the settings takes effect at the next call without installing again. Thread-safe: every
// function may be called from any thread; install() blocks only briefly, the others on the file
// system.

#include "OndrixCore/OndrixEngine.h"
#include "OndrixSystem/Computer/ComputerController.h"
#include "OndrixSystem/Editor/FileAccessPolicy.h"
#include "OndrixSystem/Shell/BashSessionPool.h"
#include "Platform/InputSynthesizer.h"
#include "Platform/RunningApplications.h"
#include "Platform/ScreenCapturer.h"

#include <filesystem>
#include <memory>

namespace ondrix {

namespace SystemTools {

// The desktop the tools see and drive. Which desktop that is (X11 on Linux) is chosen where the
// program is put together, not here, so these tools depend only on the platform's interfaces;
// tests pass fakes.
struct Desktop
{
    std::shared_ptr<ScreenCapturer> screen;            // never null
    std::shared_ptr<InputSynthesizer> input;           // never null
    std::shared_ptr<RunningApplications> applications; // null: "open_app" lists no running apps
};

struct Installed
{
    std::shared_ptr<BashSessionPool> bashPool;
    std::shared_ptr<ComputerController> computer;
};

// Seconds a shell command may run.
inline constexpr double kCommandTimeout = 180;

// Registers, in this order, "bash", "str_replace_based_edit_tool", "run_applescript", "open_app"
// and "run_shortcut", then the "computer" toolset when `includeComputer` is true. The computer
// controller is made either way, over `desktop`'s screen and input; "open_app" lists and raises
// `desktop`'s applications. Starts nothing: shells open on first use, and the workspace folder is
// made the first time a tool asks for it. Never throws. `engine` must outlive the registered
// tools' use.
Installed install(OndrixEngine &engine, const Desktop &desktop, bool includeComputer);

// The coding workspace of the current settings, a leading "~" expanded, made absolute and
// created with its missing parents (a failure to create it is left to the tools that use it).
std::filesystem::path workspace(const SettingsStore &settings);

// The editor's policy under the current settings: the workspace (created as above), then the
// editable folders in their order, "~" expanded (not created); the data folder stays closed.
FileAccessPolicy editorPolicy(const SettingsStore &settings, const AppPaths &paths);

} // namespace SystemTools

} // namespace ondrix
