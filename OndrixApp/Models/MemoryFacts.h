#pragma once
// The remembered facts as the windows show them, newest first, with the commands that change
// them. Each command runs on `queue` (the model's serial store queue, so store commands keep the
// order asked) and ends with a full read: the published list always ends as the store is. A
// change the store refuses (a failed save changes nothing there) is reported to the caller that
// asked for it, when it asked to hear. GUI thread only: its public members defined out of line
// assert it in Debug builds.

#include "OndrixCore/Agent/MemoryItem.h"

#include <QObject>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <optional>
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

    // How a change ended, on the GUI thread: nullopt once the store holds it, else why the store
    // refused it (the facts are then as they were).
    using Outcome = std::function<void(const std::optional<std::string> &failure)>;

    // Each returns at once.
    void refresh();
    void remember(const std::string &fact, Outcome outcome = {});
    void forget(const MemoryItem &item, Outcome outcome = {});

signals:
    void factsChanged();

private:
    // Only the store's answers publish the facts.
    void setFacts(std::vector<MemoryItem> facts);
    void change(std::function<void(MemoryStore &)> change, Outcome outcome);

    const std::shared_ptr<MemoryStore> m_store;
    QThreadPool &m_queue;
    std::vector<MemoryItem> m_facts;
};

} // namespace ondrix
