#pragma once
// The one record of user settings, persisted as settings.json by the settings store. A plain
// value. Its reader is lenient: a key that is missing or cannot be read keeps its default, so
// one bad value never costs the rest of the file.

#include "OndrixCore/Foundation/JSONCoding.h"
#include "OndrixCore/Storage/DictationInsertMode.h"
#include "OndrixCore/Storage/HotkeySpec.h"
#include "OndrixCore/Values/AgentConfiguration.h"
#include "OndrixCore/Values/Effort.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace ondrix {

struct AppSettings
{
    // The defaults. Each call makes a new composioUserID and reads the user's locale anew.
    AppSettings();

    std::string model = "claude-opus-5";
    Effort companionEffort = Effort::medium;
    Effort backgroundEffort = Effort::high;
    bool enableWebSearch = true;
    bool followCursor = true;
    bool showCompanionWhenIdle = true;
    HotkeySpec askHotkey = HotkeySpec::ask;
    HotkeySpec dictateHotkey = HotkeySpec::dictate;
    HotkeySpec lookHotkey = HotkeySpec::lookAtScreen;
    DictationInsertMode dictationInsertMode = DictationInsertMode::paste;
    bool dictationCleanup = false;
    std::string dictationLocale; // default: the user's current locale, e.g. "en_US"
    std::string composioUserID;  // default: "ondrix-" + a new lower-case UUID
    std::set<std::string> autoApproveTools;
    std::string userName;
    bool hasCompletedOnboarding = false;
    bool launchAtLogin = false;
    int64_t maxConcurrentTasks = 3; // 1 to 8 once read from a file
    std::string codingWorkspace = "~/OndrixProjects";
    std::vector<std::string> editableFolders;
    bool allowComputerControl = true;
    std::string customProviderBaseURL;
    std::set<std::string> completedGuideSteps;
    bool hideGettingStarted = false;

    // The conversation panel's sessions: model, companionEffort, 16000 tokens, enableWebSearch,
    // 25 steps.
    AgentConfiguration companionConfiguration() const;
    // Background tasks: model, backgroundEffort, 64000 tokens, enableWebSearch, 60 steps.
    AgentConfiguration backgroundConfiguration() const;

    friend bool operator==(const AppSettings &, const AppSettings &) = default;
};

// The identifier of the user's current locale ("en_US"), as the environment gives it now.
std::string currentLocaleIdentifier();

// Writes all 24 keys. Reads leniently: the document must be an object (else DecodingError);
// each key that is absent, null or unreadable keeps its default; maxConcurrentTasks is then
// brought into 1...8; unknown keys are ignored.
template <> struct JSONCoder<AppSettings>
{
    static JSONValue encode(const AppSettings &value, DateCoding);
    static AppSettings decode(const JSONValue &json, DateCoding);
};

} // namespace ondrix

template <> struct std::hash<ondrix::AppSettings>
{
    size_t operator()(const ondrix::AppSettings &settings) const;
};
