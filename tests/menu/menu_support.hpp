// What the menu's tests add to the shared cards: bytes of an overlay file changed in place.
#pragma once

#include "cards.hpp"
#include "console_run.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace menu_test {

using namespace vireo::test;

template <typename T>
void poke(std::vector<u8>& bytes, std::size_t offset, const T& value) {
    ASSERT_LE(offset + sizeof(T), bytes.size());
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

inline void pokeString(std::vector<u8>& bytes, std::size_t offset, const std::string& text) {
    ASSERT_LE(offset + text.size(), bytes.size());
    std::memcpy(bytes.data() + offset, text.data(), text.size());
}

}  // namespace menu_test
