#include "OndrixCore/Storage/AppSettings.h"

#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/UUID.h"
#include "OndrixCore/Storage/OwnShortcuts.h"

#include <algorithm>
#include <cstdlib>
#include <unicode/uloc.h>

namespace ondrix {

namespace {

// Reads one key in place. A missing or null key, or one whose value does not fit, leaves the
// field as it was: the error is dropped and the next key is read.
template <typename Read>
void readLeniently(const JSONValue::Object &object, std::string_view key, Read read)
{
    const auto found = object.find(key);
    if (found == object.end() || found->second.isNull())
        return;
    try {
        read(found->second);
    } catch (const Error &) {
        // The field keeps its default.
    }
}

void readString(const JSONValue::Object &object, std::string_view key, std::string &field)
{
    readLeniently(object, key, [&](const JSONValue &value) {
        if (const auto *text = value.stringPointer())
            field = *text;
    });
}

void readBool(const JSONValue::Object &object, std::string_view key, bool &field)
{
    readLeniently(object, key, [&](const JSONValue &value) {
        if (const auto flag = value.boolValue())
            field = *flag;
    });
}

void readEffort(const JSONValue::Object &object, std::string_view key, Effort &field)
{
    readLeniently(object, key, [&](const JSONValue &value) {
        if (const auto *text = value.stringPointer()) {
            if (const auto effort = effortFromString(*text))
                field = *effort;
        }
    });
}

// A shortcut that cannot be a global one (out of range, a key held with Shift alone or none, one of
// the program's own keys) keeps the default, as any other unreadable value does: the recorder
// refuses the same ones.
void readHotkey(const JSONValue::Object &object, std::string_view key, HotkeySpec &field)
{
    readLeniently(object, key, [&](const JSONValue &value) {
        const auto spec = fromJSON<HotkeySpec>(value);
        if (!hotkeyRefusal(spec))
            field = spec;
    });
}

// An array whose every element is a string; anything else keeps the default.
template <typename Container>
void readStrings(const JSONValue::Object &object, std::string_view key, Container &field)
{
    readLeniently(object, key, [&](const JSONValue &value) {
        const auto strings = fromJSON<std::vector<std::string>>(value);
        field = Container(strings.begin(), strings.end());
    });
}

JSONValue stringArray(const std::set<std::string> &strings)
{
    JSONValue::Array array;
    for (const auto &text : strings)
        array.emplace_back(text);
    return array;
}

} // namespace

std::string currentLocaleIdentifier()
{
    // ICU reads LC_ALL, LC_MESSAGES and LANG once per process; read them here each time so that
    // each default reflects the environment as it is now.
    const char *names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string posix;
    for (const char *name : names) {
        if (const char *value = std::getenv(name); value && *value) {
            posix = value;
            break;
        }
    }
    if (posix.empty() || posix == "C" || posix == "POSIX" || posix.rfind("C.", 0) == 0)
        return "en_US_POSIX";
    // "de_DE.UTF-8@euro" -> "de_DE"
    posix = posix.substr(0, posix.find_first_of(".@"));
    char canonical[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_canonicalize(posix.c_str(), canonical, sizeof canonical, &status);
    if (U_FAILURE(status) || !*canonical)
        return posix;
    return canonical;
}

AppSettings::AppSettings()
    : dictationLocale(currentLocaleIdentifier()),
      composioUserID("ondrix-" + lowercased(UUID::random().string()))
{}

AgentConfiguration AppSettings::companionConfiguration() const
{
    return AgentConfiguration{model, companionEffort, 16000, enableWebSearch, 25};
}

AgentConfiguration AppSettings::backgroundConfiguration() const
{
    return AgentConfiguration{model, backgroundEffort, 64000, enableWebSearch, 60};
}

JSONValue JSONCoder<AppSettings>::encode(const AppSettings &s, DateCoding dates)
{
    JSONValue::Object object;
    object.emplace("model", s.model);
    object.emplace("companionEffort", toString(s.companionEffort));
    object.emplace("backgroundEffort", toString(s.backgroundEffort));
    object.emplace("enableWebSearch", s.enableWebSearch);
    object.emplace("followCursor", s.followCursor);
    object.emplace("showCompanionWhenIdle", s.showCompanionWhenIdle);
    object.emplace("askHotkey", toJSON(s.askHotkey, dates));
    object.emplace("dictateHotkey", toJSON(s.dictateHotkey, dates));
    object.emplace("lookHotkey", toJSON(s.lookHotkey, dates));
    object.emplace("dictationInsertMode", toString(s.dictationInsertMode));
    object.emplace("dictationCleanup", s.dictationCleanup);
    object.emplace("dictationLocale", s.dictationLocale);
    object.emplace("composioUserID", s.composioUserID);
    object.emplace("autoApproveTools", stringArray(s.autoApproveTools));
    object.emplace("userName", s.userName);
    object.emplace("hasCompletedOnboarding", s.hasCompletedOnboarding);
    object.emplace("launchAtLogin", s.launchAtLogin);
    object.emplace("maxConcurrentTasks", s.maxConcurrentTasks);
    object.emplace("codingWorkspace", s.codingWorkspace);
    object.emplace("editableFolders", toJSON(s.editableFolders, dates));
    object.emplace("allowComputerControl", s.allowComputerControl);
    object.emplace("customProviderBaseURL", s.customProviderBaseURL);
    object.emplace("completedGuideSteps", stringArray(s.completedGuideSteps));
    object.emplace("hideGettingStarted", s.hideGettingStarted);
    return object;
}

AppSettings JSONCoder<AppSettings>::decode(const JSONValue &json, DateCoding)
{
    const auto *object = json.objectPointer();
    if (!object)
        throw DecodingError("The settings are not a JSON object.");
    const auto &o = *object;

    AppSettings s;
    readString(o, "model", s.model);
    readEffort(o, "companionEffort", s.companionEffort);
    readEffort(o, "backgroundEffort", s.backgroundEffort);
    readBool(o, "enableWebSearch", s.enableWebSearch);
    readBool(o, "followCursor", s.followCursor);
    readBool(o, "showCompanionWhenIdle", s.showCompanionWhenIdle);
    readHotkey(o, "askHotkey", s.askHotkey);
    readHotkey(o, "dictateHotkey", s.dictateHotkey);
    readHotkey(o, "lookHotkey", s.lookHotkey);
    readLeniently(o, "dictationInsertMode", [&](const JSONValue &value) {
        if (const auto *text = value.stringPointer()) {
            if (const auto mode = dictationInsertModeFromString(*text))
                s.dictationInsertMode = *mode;
        }
    });
    readBool(o, "dictationCleanup", s.dictationCleanup);
    readString(o, "dictationLocale", s.dictationLocale);
    readString(o, "composioUserID", s.composioUserID);
    readStrings(o, "autoApproveTools", s.autoApproveTools);
    readString(o, "userName", s.userName);
    readBool(o, "hasCompletedOnboarding", s.hasCompletedOnboarding);
    readBool(o, "launchAtLogin", s.launchAtLogin);
    readLeniently(o, "maxConcurrentTasks",
                  [&](const JSONValue &value) { s.maxConcurrentTasks = fromJSON<int64_t>(value); });
    readString(o, "codingWorkspace", s.codingWorkspace);
    readStrings(o, "editableFolders", s.editableFolders);
    readBool(o, "allowComputerControl", s.allowComputerControl);
    readString(o, "customProviderBaseURL", s.customProviderBaseURL);
    readStrings(o, "completedGuideSteps", s.completedGuideSteps);
    readBool(o, "hideGettingStarted", s.hideGettingStarted);

    s.maxConcurrentTasks = std::clamp<int64_t>(s.maxConcurrentTasks, 1, 8);
    return s;
}

} // namespace ondrix

size_t std::hash<ondrix::AppSettings>::operator()(const ondrix::AppSettings &s) const
{
    // Equal settings encode to equal JSON, which hashes consistently with its equality.
    return ondrix::toJSON(s).hash();
}
