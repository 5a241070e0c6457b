#pragma once
// The bound on the work the command risk classifier does for one command: file-system look-ups
// (links, devices, repositories) and folders followed. Whatever is left unjudged once it runs
// out is taken at its least safe reading, so a command can never make the classifier wait long
// nor pass for read-only by being long. Confined to the classification that made it.

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ondrix {

class JudgingBudget final
{
public:
    explicit JudgingBudget(size_t lookups = 4096, size_t steps = 200000)
        : m_lookups(lookups), m_steps(steps)
    {}

    // Takes `count` look-ups from the budget; false (and the budget marked spent) when fewer are
    // left.
    bool take(size_t count = 1)
    {
        if (m_lookups < count) {
            m_lookups = 0;
            m_spent = true;
            return false;
        }
        m_lookups -= count;
        return true;
    }

    // Takes one step of judging (a word judged in one folder); false (and the budget marked
    // spent) when none is left.
    bool step()
    {
        if (m_steps == 0) {
            m_spent = true;
            return false;
        }
        --m_steps;
        return true;
    }

    // Whether some look-up or step was refused: the command was not judged whole.
    bool spent() const { return m_spent; }

    // Where the links looked up so far lead (nothing for a path that is no link), so each path
    // is looked up once.
    std::unordered_map<std::string, std::optional<std::string>> links;
    // Where each folder a command runs in leads once its links are followed (nothing where that
    // is not one path), so a folder is walked once.
    std::unordered_map<std::string, std::optional<std::vector<std::string>>> folders;

private:
    size_t m_lookups;
    size_t m_steps;
    bool m_spent = false;
};

} // namespace ondrix
