#pragma once
// Hash combining for the insight records: every field is fed in declaration order, so hashes
// agree with the defaulted equality. Internal to OndrixCore/Insights.

#include "OndrixCore/Foundation/Date.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ondrix::insights_detail {

class Hasher
{
public:
    template <typename T> Hasher &add(const T &value)
    {
        mix(std::hash<T>{}(value));
        return *this;
    }

    Hasher &add(const Date &date) { return add(date.secondsSince1970); }

    // Absent and present feed different sequences, so an absent value never equals a present one.
    template <typename T> Hasher &add(const std::optional<T> &value)
    {
        add(value.has_value());
        if (value)
            add(*value);
        return *this;
    }

    // The count first, so that ["ab"] and ["a", "b"] feed different sequences.
    template <typename T> Hasher &add(const std::vector<T> &values)
    {
        add(values.size());
        for (const auto &value : values)
            add(value);
        return *this;
    }

    size_t value() const { return m_seed; }

private:
    void mix(size_t hash)
    {
        m_seed ^= hash + 0x9e3779b97f4a7c15ULL + (m_seed << 6) + (m_seed >> 2);
    }

    size_t m_seed = 0;
};

} // namespace ondrix::insights_detail
