#include "OndrixApp/Models/MemoryFacts.h"

#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixCore/Agent/MemoryStore.h"
#include "OndrixCore/Foundation/Error.h"

#include <algorithm>

namespace ondrix {

MemoryFacts::MemoryFacts(std::shared_ptr<MemoryStore> store, QThreadPool &queue, QObject *parent)
    : QObject(parent), m_store(std::move(store)), m_queue(queue)
{}

void MemoryFacts::setFacts(std::vector<MemoryItem> facts)
{
    if (m_facts == facts)
        return;
    m_facts = std::move(facts);
    emit factsChanged();
}

void MemoryFacts::refresh()
{
    ONDRIX_ASSERT_GUI_THREAD();
    change({}, {});
}

void MemoryFacts::remember(const std::string &fact, Outcome outcome)
{
    ONDRIX_ASSERT_GUI_THREAD();
    change([fact](MemoryStore &store) { store.add(fact); }, std::move(outcome));
}

void MemoryFacts::forget(const MemoryItem &item, Outcome outcome)
{
    ONDRIX_ASSERT_GUI_THREAD();
    change([id = item.id](MemoryStore &store) { store.remove(id); }, std::move(outcome));
}

void MemoryFacts::change(std::function<void(MemoryStore &)> change, Outcome outcome)
{
    const std::shared_ptr<MemoryStore> store = m_store;
    MemoryFacts *const owner = this;
    m_queue.start([store, owner, change = std::move(change), outcome = std::move(outcome)] {
        std::optional<std::string> failure;
        if (change) {
            try {
                change(*store);
            } catch (...) {
                // A blank fact or a failed save: the store holds what it held, and the list
                // below shows it.
                failure = describeCurrentException("Unknown error");
            }
        }
        std::vector<MemoryItem> facts = store->all();
        std::reverse(facts.begin(), facts.end());
        // The queue is waited for before this object goes, so it is there to post to; a call
        // still queued when it goes is dropped.
        postToGuiThread(owner, [owner, facts = std::move(facts), outcome,
                                failure = std::move(failure)]() mutable {
            owner->setFacts(std::move(facts));
            if (outcome)
                outcome(failure);
        });
    });
}

} // namespace ondrix
