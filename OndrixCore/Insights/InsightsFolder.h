#pragma once
// The insights folder and what it holds: settings.json, briefing.json, senders.json and the
// activity folder of daily sample files. It keeps mail snippets, drafts and correspondents, so
// its folders are private to the user (0700) and its files readable by the user only (0600).
// A plain value: copy it freely between threads; the calls block on disk I/O.

#include "OndrixCore/Insights/Briefing.h"
#include "OndrixCore/Insights/InboxTriage.h"
#include "OndrixCore/Insights/InsightSettings.h"
#include "OndrixCore/Storage/JSONFileStore.h"

#include <filesystem>
#include <sys/types.h>

namespace ondrix {

struct InsightsFolder
{
    // The mode of every file written into the folder.
    static constexpr mode_t kFileMode = 0600;

    // The folder "insights" directly in the data folder `dataRoot`.
    explicit InsightsFolder(const std::filesystem::path &dataRoot) : root(dataRoot / "insights") {}

    // The insights folder that is `root` itself.
    static InsightsFolder at(std::filesystem::path root)
    {
        InsightsFolder folder(root);
        folder.root = std::move(root);
        return folder;
    }

    std::filesystem::path root;

    std::filesystem::path settings() const { return root / "settings.json"; }
    std::filesystem::path briefing() const { return root / "briefing.json"; }
    std::filesystem::path senders() const { return root / "senders.json"; }
    std::filesystem::path activity() const { return root / "activity"; }

    // Creates the folder and any missing folder above it with mode 0700; a failure is ignored
    // (the writes that follow report it).
    void create() const;

    // Removes the temporaries that saves of the folder's JSON files left when they were cut
    // off (removeLeftoverTemporaries): copies of the settings, the briefing or the sender
    // profiles that no file refers to. Only while no save of the folder is under way. Never
    // throws.
    void removeLeftovers() const;

    // The stores of the folder's JSON files, each written with kFileMode.
    template <typename T> static JSONFileStore<T> store(const std::filesystem::path &file)
    {
        return JSONFileStore<T>(file, kFileMode);
    }
    JSONFileStore<InsightSettings> settingsStore() const
    {
        return store<InsightSettings>(settings());
    }
    JSONFileStore<Briefing> briefingStore() const { return store<Briefing>(briefing()); }
    JSONFileStore<InboxTriage::Profiles> sendersStore() const
    {
        return store<InboxTriage::Profiles>(senders());
    }

    // The stored settings, or the defaults when there is no file or it cannot be read, is not
    // JSON or holds no JSON object. A bad file stays until the next save replaces it.
    InsightSettings loadSettings() const;

    // Writes the whole settings file; returns false when that failed (nothing else happens
    // then: the caller keeps its value in memory).
    bool saveSettings(const InsightSettings &settings) const;
};

} // namespace ondrix
