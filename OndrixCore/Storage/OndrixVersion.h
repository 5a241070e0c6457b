#pragma once
// The application's version string. A compile-time constant.

#include <string_view>

namespace ondrix {

struct OndrixVersion
{
    static constexpr std::string_view string{"1.0.0"};
};

} // namespace ondrix
