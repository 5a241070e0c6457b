#include "OndrixCore/Automations/AutomationStore.h"

#include "OndrixCore/Automations/AutomationTemplates.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Storage/AtomicFile.h"

#include <algorithm>
#include <set>
#include <string>

namespace ondrix {

namespace {

// Appends the built-ins whose ids are not in the list, created and anchored at `now`.
void appendMissingBuiltIns(std::vector<Automation> &automations, Date now)
{
    std::set<UUID> present;
    for (const auto &automation : automations)
        present.insert(automation.id);
    for (auto builtIn : AutomationTemplates::builtIns()) {
        if (present.contains(builtIn.id))
            continue;
        builtIn.createdAt = now;
        builtIn.scheduleAnchor = now;
        automations.push_back(std::move(builtIn));
    }
}

} // namespace

AutomationStore::AutomationStore(std::filesystem::path file, Date now) : m_store(std::move(file))
{
    std::optional<File> loaded;
    bool unreadable = false;
    try {
        loaded = m_store.load();
    } catch (const std::exception &) {
        unreadable = true;
    }
    if (loaded && loaded->seeded) {
        m_file = std::move(*loaded);
        return;
    }
    std::vector<Automation> automations =
        loaded ? std::move(loaded->automations) : std::vector<Automation>{};
    appendMissingBuiltIns(automations, now);
    m_file = File{true, std::move(automations)};
    // An unreadable file is moved out of the way first, so that seeding does not destroy the
    // user's automations in it; when it cannot be moved, it is not overwritten either.
    if (unreadable && !keepUnreadableFileAside(m_store.path(), now))
        return;
    try {
        m_store.save(m_file);
    } catch (const std::exception &) {
        // The seeded list lives in memory; the next successful write creates the file.
    }
}

AutomationStore::~AutomationStore() = default;

std::vector<Automation> AutomationStore::all() const
{
    MutexLock lock(m_mutex);
    return m_file.automations;
}

std::optional<Automation> AutomationStore::get(const UUID &id) const
{
    MutexLock lock(m_mutex);
    for (const auto &automation : m_file.automations) {
        if (automation.id == id)
            return automation;
    }
    return std::nullopt;
}

std::optional<Automation> AutomationStore::findNamed(std::string_view query) const
{
    const std::string wanted = trimmingWhitespaceAndNewlines(query);
    // Every name contains the empty text: a blank query must not pick the first automation.
    if (wanted.empty())
        return std::nullopt;
    MutexLock lock(m_mutex);
    for (const auto &automation : m_file.automations) {
        if (equalsIgnoringCase(automation.name, wanted))
            return automation;
    }
    for (const auto &automation : m_file.automations) {
        if (containsIgnoringCase(automation.name, wanted))
            return automation;
    }
    return std::nullopt;
}

Automation AutomationStore::upsert(Automation candidate, Date now)
{
    MutexLock lock(m_mutex);
    return upsertLocked(std::move(candidate), now);
}

Automation AutomationStore::saveEdit(Automation edited, Date now)
{
    MutexLock lock(m_mutex);
    for (const auto &stored : m_file.automations) {
        if (stored.id == edited.id) {
            edited.lastRunAt = stored.lastRunAt;
            break;
        }
    }
    return upsertLocked(std::move(edited), now);
}

Automation AutomationStore::upsertLocked(Automation candidate, Date now)
{
    std::vector<Automation> automations = m_file.automations;
    auto stored =
        std::find_if(automations.begin(), automations.end(),
                     [&](const Automation &automation) { return automation.id == candidate.id; });
    if (stored != automations.end()) {
        const bool reEnabled = candidate.isEnabled && !stored->isEnabled;
        if (reEnabled || candidate.schedule != stored->schedule)
            candidate.scheduleAnchor = now;
        // An editor's copy may predate a scheduled run; taking its older date would let the
        // same slot fire again.
        if (stored->lastRunAt &&
            (!candidate.lastRunAt || *candidate.lastRunAt < *stored->lastRunAt))
            candidate.lastRunAt = stored->lastRunAt;
        *stored = candidate;
    } else {
        if (!candidate.scheduleAnchor)
            candidate.scheduleAnchor = now;
        automations.push_back(candidate);
    }
    commitLocked(std::move(automations));
    return candidate;
}

void AutomationStore::remove(const UUID &id)
{
    MutexLock lock(m_mutex);
    std::vector<Automation> automations = m_file.automations;
    std::erase_if(automations, [&](const Automation &automation) { return automation.id == id; });
    commitLocked(std::move(automations));
}

void AutomationStore::markRun(const UUID &id, Date at)
{
    MutexLock lock(m_mutex);
    for (size_t i = 0; i < m_file.automations.size(); ++i) {
        if (m_file.automations[i].id == id) {
            std::vector<Automation> automations = m_file.automations;
            automations[i].lastRunAt = at;
            commitLocked(std::move(automations));
            return;
        }
    }
}

void AutomationStore::restoreBuiltIns(Date now)
{
    MutexLock lock(m_mutex);
    std::vector<Automation> automations = m_file.automations;
    appendMissingBuiltIns(automations, now);
    commitLocked(std::move(automations));
}

Channel<std::vector<Automation>> AutomationStore::changes()
{
    // Under the store's lock nothing can be published between the subscription and the
    // current list, so the subscriber sees the present list first and every later one.
    MutexLock lock(m_mutex);
    auto channel = m_observers.subscribe();
    channel.push(m_file.automations);
    return channel;
}

void AutomationStore::commitLocked(std::vector<Automation> automations)
{
    File changed{m_file.seeded, std::move(automations)};
    // Written before it is taken: a write that fails (a read-only folder, a full disk) leaves
    // the list as it was, so the next change cannot carry this one into the file unasked.
    m_store.save(changed);
    m_file = std::move(changed);
    // Under the lock every observer gets the lists in write order.
    m_observers.publish(m_file.automations);
}

JSONValue JSONCoder<AutomationStore::File>::encode(const AutomationStore::File &file,
                                                   DateCoding dates)
{
    JSONValue::Object object;
    encodeMember(object, "seeded", file.seeded, dates);
    encodeMember(object, "automations", file.automations, dates);
    return object;
}

AutomationStore::File JSONCoder<AutomationStore::File>::decode(const JSONValue &json,
                                                               DateCoding dates)
{
    const auto &object = requireObject(json);
    return AutomationStore::File{
        requireBool(object, "seeded"),
        decodeMember<std::vector<Automation>>(object, "automations", dates)};
}

} // namespace ondrix
