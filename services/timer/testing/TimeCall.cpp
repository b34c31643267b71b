// SPDX-License-Identifier: MIT
#include "TimeCall.h"

namespace scrollview {

// Turns a log entry into text by taking the last value as the result; a lone value prints as "()
// -> v" and an empty list as "()".
std::string TTimeCall::ToString() const {
    std::string text = Op + "(";
    for (size_t i = 0; i + 1 < Values.size(); ++i) text += (i ? ", " : "") + std::to_string(Values[i]);
    text += ")";
    if (!Values.empty()) text += " -> " + std::to_string(Values.back());
    return text;
}

std::ostream& operator<<(std::ostream& Out, const TTimeCall& Call) {
    return Out << Call.ToString();
}

}  // namespace scrollview
