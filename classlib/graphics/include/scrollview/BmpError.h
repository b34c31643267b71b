// SPDX-License-Identifier: MIT
#pragma once
#include <stdexcept>
#include <string>

namespace scrollview {

// Why the decoder refused a picture. The file loader turns it into a message naming the file.
class EBmpError : public std::runtime_error {
public:
    enum class TKind {
        kNotBitmap,    // does not begin with "BM"
        kUnsupported,  // a valid variant this decoder does not read
        kCorrupt,      // inconsistent or truncated
    };
    EBmpError(TKind AKind, const std::string& AReason) : std::runtime_error(AReason), FKind(AKind) {}
    TKind Kind() const { return FKind; }
    std::string Reason() const { return what(); }

private:
    TKind FKind;
};

}  // namespace scrollview
