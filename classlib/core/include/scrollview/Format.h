// SPDX-License-Identifier: MIT
#pragma once
#include <cstdio>
#include <string>

namespace scrollview {

// printf-style formatting into a string (the text formatting of numbers the
// program needs; plain decimal for %d).
// The format is the caller's, so not a literal here: the compilers' check
// that a format is a literal (-Wformat-security, an error in Debian's
// package builds) is off for this function only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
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
#pragma GCC diagnostic pop

}  // namespace scrollview
