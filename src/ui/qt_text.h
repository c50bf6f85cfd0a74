#pragma once
// The core's UTF-8 text as Qt text.
#include <QString>
#include <string_view>

namespace morvanta {

inline QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace morvanta
