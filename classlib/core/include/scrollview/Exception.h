// SPDX-License-Identifier: MIT
#pragma once
#include <stdexcept>
#include <string>

#include <scrollview/Export.h>

namespace scrollview {

// The class library's exception: carries a message meant for the user.
class SCROLLVIEW_API Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& AMessage) : std::runtime_error(AMessage) {}
    std::string Message() const { return what(); }
};

// A malformed form description; the message names the line and the fault.
class SCROLLVIEW_API EReadError : public Exception {
public:
    using Exception::Exception;
};

// A picture file that cannot be opened or decoded.
class SCROLLVIEW_API EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

}  // namespace scrollview
