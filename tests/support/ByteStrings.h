// Byte strings for tests: a string from a list of byte values, and seeded random bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>

namespace ByteStrings {

inline std::string Bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list)
        s.push_back(static_cast<char>(b));
    return s;
}

// n bytes from a generator seeded with seed, each below distinct.
inline std::string RandomBytes(size_t n, uint32_t seed, int distinct = 256) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(rng() % static_cast<uint32_t>(distinct));
    return s;
}

}  // namespace ByteStrings
