#pragma once
// The remembered facts as the windows show them, newest first, with the commands that change
// them. Each command runs on `queue` (the model's serial store queue, so store commands keep the
// order asked) and ends with a full read: the published list always ends as the store is. A
// failing change is dropped. GUI thread only: its public members defined out of line assert it in
// Debug builds.

#include "OndrixCore/Agent/MemoryItem.h"

#include <QObject>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ondrix {

class MemoryStore;

class MemoryFacts final : public QObject
{
    Q_OBJECT

public:
    // `queue` must outlive this object and be waited for before it goes.
    MemoryFacts(std::shared_ptr<MemoryStore> store, QThreadPool &queue, QObject *parent = nullptr);

    const std::vector<MemoryItem> &facts() const { return m_facts; }

    // Each returns at once.
    void refresh();
    void remember(const std::string &fact);
    void forget(const MemoryItem &item);

signals:
    void factsChanged();

private:
    // Only the store's answers publish the facts.
    void setFacts(std::vector<MemoryItem> facts);
    void change(std::function<void(MemoryStore &)> change);

    const std::shared_ptr<MemoryStore> m_store;
    QThreadPool &m_queue;
    std::vector<MemoryItem> m_facts;
};

} // namespace ondrix
