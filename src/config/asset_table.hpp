#pragma once

// The page's files, embedded in the program Brotli-compressed, with the hash sources that
// go into the page security policy of every HTML page.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/path_index.hpp"

namespace tessellane::config {

enum class HashKind { Script, Style };

struct HashSource {
    HashKind kind;
    std::string_view source;  // "'sha256-...'"
};

struct AssetEntry {
    std::string_view path;                 // absolute: "/index.html"
    std::span<const unsigned char> bytes;  // one complete Brotli stream
};

struct PageHashes {
    std::string_view path;
    std::span<const HashSource> hashes;
};

// A fixed-size value over constant data: copying it copies no file.
struct AssetTable {
    std::span<const AssetEntry> entries;  // in table (slot) order
    PathIndex index;
    std::span<const HashSource> global_hashes;
    std::span<const PageHashes> pages;  // in slot order of page_index
    PathIndex page_index;

    // The plain bytes in a fresh buffer, or nothing for an unknown path or a broken stream.
    // Paths compare exactly, byte for byte, leading "/" included.
    std::optional<std::vector<unsigned char>> get(std::string_view path) const;
    const AssetEntry* find(std::string_view path) const;
    std::span<const AssetEntry> iter() const { return entries; }
    // The global hash sources, then those of the page itself.
    std::vector<HashSource> csp_hashes(std::string_view html_path) const;
};

// The table generated from the page's build.
AssetTable embedded_assets();

// How the framework reaches the assets of the context.
class AssetProvider {
public:
    virtual ~AssetProvider() = default;
    virtual std::optional<std::vector<unsigned char>> get(std::string_view path) const = 0;
    virtual std::span<const AssetEntry> iter() const = 0;
    virtual std::vector<HashSource> csp_hashes(std::string_view html_path) const = 0;
};

class EmbeddedAssets final : public AssetProvider {
public:
    explicit EmbeddedAssets(AssetTable table) : table_(table) {}
    std::optional<std::vector<unsigned char>> get(std::string_view path) const override { return table_.get(path); }
    std::span<const AssetEntry> iter() const override { return table_.iter(); }
    std::vector<HashSource> csp_hashes(std::string_view html_path) const override {
        return table_.csp_hashes(html_path);
    }
    const AssetTable& table() const { return table_; }

private:
    AssetTable table_;
};

}  // namespace tessellane::config
