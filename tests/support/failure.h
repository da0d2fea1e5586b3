#pragma once

#include <exception>
#include <functional>
#include <string>

namespace vantile::test {

// The sentence an action fails with, or an empty text when it succeeds.
inline std::string failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

} // namespace vantile::test
