// ASCII case, the only case tavo changes: A to Z become a to z and no other
// byte changes, whatever the locale or the codepage of the text.
#pragma once

#include <span>

namespace tavo {

constexpr void lower_ascii(std::span<char> text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

}  // namespace tavo
