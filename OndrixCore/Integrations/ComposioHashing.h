#pragma once
// Hash combining for the integration records. Internal to OndrixCore/Integrations.

#include <cstddef>
#include <functional>

namespace ondrix::detail {

template <typename T> void hashCombine(size_t &seed, const T &value)
{
    seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace ondrix::detail
