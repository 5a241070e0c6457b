/*
 * Wraps the folder's storage calls so that a storage `Error` becomes a default, a false result or
 * nothing at all; exceptions of other types still reach the caller.
 */
#include "OndrixCore/Insights/InsightsFolder.h"

#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Storage/AtomicFile.h"

namespace ondrix {

void InsightsFolder::create() const
{
    try {
        createPrivateFolders(root);
    } catch (const Error &) {
        // Every later write names the same problem when it happens.
    }
}

void InsightsFolder::removeLeftovers() const
{
    removeLeftoverTemporaries(root);
}

InsightSettings InsightsFolder::loadSettings() const
{
    try {
        // A missing file gives an empty optional and a bad one throws; both end in the defaults.
        return settingsStore().load().value_or(InsightSettings());
    } catch (const Error &) {
        return InsightSettings();
    }
}

bool InsightsFolder::saveSettings(const InsightSettings &settings) const
{
    try {
        settingsStore().save(settings);
        return true;
    } catch (const Error &) {
        return false;
    }
}

} // namespace ondrix
