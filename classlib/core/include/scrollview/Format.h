// SPDX-License-Identifier: MIT
#pragma once
#include <cstdio>
#include <string>

namespace scrollview {

// printf-style formatting into a string (the text formatting of numbers the
// program needs; plain decimal for %d).
template <class... TArgs>
std::string Format(const char* AFormat, TArgs... Args) {
    char buffer[256];
    const int n = std::snprintf(buffer, sizeof buffer, AFormat, Args...);
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
    std::string text(static_cast<size_t>(n), '\0');
    std::snprintf(text.data(), text.size() + 1, AFormat, Args...);
    return text;
}

}  // namespace scrollview
