#pragma once

// A constant, collision-free index over a fixed set of paths, shared by the build-time
// generator and the run-time look-up: bucket = h(0, path) % seeds.size(), then
// slot = h(seeds[bucket], path) % slots. A slot only names a candidate; callers compare paths.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tessellane::config {

constexpr std::uint32_t path_hash(std::uint32_t seed, std::string_view path) {
    std::uint32_t h = 2166136261u ^ (seed * 0x9e3779b9u);
    for (char c : path) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return h;
}

struct PathIndex {
    std::span<const std::uint32_t> seeds;
    std::size_t slots = 0;

    constexpr std::optional<std::size_t> slot_of(std::string_view path) const {
        if (slots == 0 || seeds.empty()) return std::nullopt;
        const std::uint32_t seed = seeds[path_hash(0, path) % seeds.size()];
        return path_hash(seed, path) % slots;
    }
};

}  // namespace tessellane::config
