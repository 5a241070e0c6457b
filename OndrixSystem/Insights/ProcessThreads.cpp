#include "OndrixSystem/Insights/ProcessThreads.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace ondrix::ProcessThreads {

namespace {

struct Entry
{
    std::shared_ptr<std::atomic<bool>> finished;
    std::jthread thread;
};

// Its destructor runs at exit and destroys every jthread: each is asked to stop and joined.
class Registry final
{
public:
    std::stop_source start(std::function<void(std::stop_token)> body)
    {
        auto finished = std::make_shared<std::atomic<bool>>(false);
        std::jthread thread([body = std::move(body), finished](std::stop_token stop) {
            try {
                body(stop);
            } catch (...) {
                // Nothing may leave a thread; the body reports its own failures.
            }
            finished->store(true);
        });
        std::stop_source source = thread.get_stop_source();
        std::list<Entry> ended;
        {
            std::lock_guard lock(m_mutex);
            // Threads that are done are joined here, outside the lock, so the list stays short.
            for (auto entry = m_threads.begin(); entry != m_threads.end();) {
                const auto next = std::next(entry);
                if (entry->finished->load() && entry->thread.get_id() != std::this_thread::get_id())
                    ended.splice(ended.end(), m_threads, entry);
                entry = next;
            }
            m_threads.push_back(Entry{std::move(finished), std::move(thread)});
        }
        return source;
    }

    ~Registry()
    {
        std::list<Entry> all;
        {
            std::lock_guard lock(m_mutex);
            all.swap(m_threads);
        }
        for (Entry &entry : all)
            entry.thread.request_stop();
        // The jthreads join as `all` goes.
    }

private:
    std::mutex m_mutex;
    std::list<Entry> m_threads; // Guarded by m_mutex.
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

std::stop_source start(std::function<void(std::stop_token)> body)
{
    return registry().start(std::move(body));
}

} // namespace ondrix::ProcessThreads
