/*
 * Keeps credential items in a map keyed by service and account, and lets a test steer and observe
 * the code that uses them. Copy, update, add and remove share one order under the mutex: log the
 * call, answer the forced status if one is set, and only then work on the map. The set-up and
 * inspection methods go straight to the map or the log, so they are not logged themselves and meet
 * no forced failure.
 */
#pragma once
// An in-memory credential back end for tests: items by service and account, a log of the calls
// in order, and a status each operation can be told to fail with. Thread-safe.

#include "OndrixCore/Foundation/Mutex.h"
#include "OndrixCore/Storage/CredentialBackend.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ondrix::test {

class FakeCredentialBackend final : public CredentialBackend
{
public:
    struct Item
    {
        std::string data;
        std::string label;
    };

    // Makes every later call of that operation answer `status` without touching the items.
    // nullopt restores normal behaviour.
    std::optional<int32_t> failCopy, failUpdate, failAdd, failRemove;

    int32_t copyMatching(const CredentialQuery &query, std::string &data) override
    {
        MutexLock lock(m_mutex);
        // Logged before the forced status is looked at, so a call told to fail still shows. The
        // service is left out: account "a" under two services logs "copy a" twice.
        m_calls.push_back("copy " + query.account);
        if (failCopy)
            return *failCopy;
        auto found = m_items.find({query.service, query.account});
        if (found == m_items.end())
            return CredentialStatus::itemNotFound;
        // On a forced failure or a missing item this line is not reached, and the caller's string
        // keeps what it held.
        data = found->second.data;
        return CredentialStatus::success;
    }

    int32_t update(const CredentialQuery &query, const std::string &data) override
    {
        MutexLock lock(m_mutex);
        m_calls.push_back("update " + query.account);
        if (failUpdate)
            return *failUpdate;
        auto found = m_items.find({query.service, query.account});
        if (found == m_items.end())
            return CredentialStatus::itemNotFound;
        // Replaces the data alone; the label from add() or put() stays.
        found->second.data = data;
        return CredentialStatus::success;
    }

    int32_t add(const CredentialQuery &query, const std::string &data,
                const std::string &label) override
    {
        MutexLock lock(m_mutex);
        m_calls.push_back("add " + query.account);
        if (failAdd)
            return *failAdd;
        // Creates the item or overwrites one already under this key, label included, so a
        // duplicate also answers success.
        m_items[{query.service, query.account}] = Item{data, label};
        return CredentialStatus::success;
    }

    int32_t remove(const CredentialQuery &query) override
    {
        MutexLock lock(m_mutex);
        m_calls.push_back("remove " + query.account);
        if (failRemove)
            return *failRemove;
        // erase() by key returns the number removed, 0 or 1 in a map: removing one item twice
        // gives success, then itemNotFound.
        return m_items.erase({query.service, query.account}) ? CredentialStatus::success
                                                             : CredentialStatus::itemNotFound;
    }

    std::optional<std::string> messageForStatus(int32_t status) const override
    {
        if (status == CredentialStatus::interactionNotAllowed)
            return "The keyring is locked.";
        return std::nullopt;
    }

    // Test set-up and inspection.
    void put(const std::string &service, const std::string &account, Item item)
    {
        MutexLock lock(m_mutex);
        m_items[{service, account}] = std::move(item);
    }
    std::optional<Item> item(const std::string &service, const std::string &account) const
    {
        MutexLock lock(m_mutex);
        auto found = m_items.find({service, account});
        if (found == m_items.end())
            return std::nullopt;
        return found->second;
    }
    std::vector<std::string> calls() const
    {
        MutexLock lock(m_mutex);
        return m_calls;
    }
    void clearCalls()
    {
        MutexLock lock(m_mutex);
        m_calls.clear();
    }

private:
    // Mutable so that the const item() and calls() can lock it.
    mutable Mutex m_mutex;
    std::map<std::pair<std::string, std::string>, Item> m_items ONDRIX_GUARDED_BY(m_mutex);
    std::vector<std::string> m_calls ONDRIX_GUARDED_BY(m_mutex);
};

} // namespace ondrix::test
