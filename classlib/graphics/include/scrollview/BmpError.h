// SPDX-License-Identifier: MIT
#pragma once
#include <stdexcept>
#include <string>

// Why the decoder refused a picture. The file loader turns it into a message naming the file.
class EBmpError : public std::runtime_error {
public:
    enum class TKind {
        NotBitmap,    // does not begin with "BM"
        Unsupported,  // a valid variant this decoder does not read
        Corrupt,      // inconsistent or truncated
    };
    EBmpError(TKind kind, const std::string& reason) : std::runtime_error(reason), FKind(kind) {}
    TKind Kind() const { return FKind; }
    std::string Reason() const { return what(); }

private:
    TKind FKind;
};
