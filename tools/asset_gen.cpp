// Build-time generator: the page's built files become the Brotli-compressed asset table, the
// init script and its policy hash, and the default window icon as plain RGBA.
// Usage: asset_gen <dist-dir> <init-script.js> <icon-32x32.png> <out.cpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <sodium.h>

#include "config/path_index.hpp"
#include "cpp_emit.hpp"
#include "png_icon.hpp"

namespace fs = std::filesystem;
using tessellane::tools::cpp_string;

namespace {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure("cannot read " + path.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string brotli(const std::string& plain) {
    std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 64, '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                               reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data()))) {
        throw Failure("brotli compression failed");
    }
    out.resize(size);
    return out;
}

std::string csp_sha256(const std::string& text) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(b64) + "'";
}

struct Index {
    std::vector<std::uint32_t> seeds;
    std::vector<std::size_t> slot_of_key;  // by input position
};

// Hash and displace: each bucket gets the first seed that puts all its keys into free slots.
Index build_index(const std::vector<std::string>& keys) {
    const std::size_t n = keys.size();
    Index index;
    if (n == 0) return index;
    index.seeds.assign(n, 0);
    index.slot_of_key.assign(n, 0);
    std::vector<std::vector<std::size_t>> buckets(n);
    for (std::size_t k = 0; k < n; ++k) buckets[tessellane::config::path_hash(0, keys[k]) % n].push_back(k);
    std::vector<std::size_t> order(n);
    for (std::size_t b = 0; b < n; ++b) order[b] = b;
    std::ranges::stable_sort(order,
                             [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });
    std::vector<bool> taken(n, false);
    for (std::size_t b : order) {
        if (buckets[b].empty()) continue;
        bool placed = false;
        for (std::uint32_t seed = 1; seed < 50'000'000 && !placed; ++seed) {
            std::vector<std::size_t> slots;
            for (std::size_t k : buckets[b]) {
                const std::size_t s = tessellane::config::path_hash(seed, keys[k]) % n;
                if (taken[s] || std::ranges::find(slots, s) != slots.end()) break;
                slots.push_back(s);
            }
            if (slots.size() != buckets[b].size()) continue;
            for (std::size_t i = 0; i < slots.size(); ++i) {
                taken[slots[i]] = true;
                index.slot_of_key[buckets[b][i]] = slots[i];
            }
            index.seeds[b] = seed;
            placed = true;
        }
        if (!placed) throw Failure("no collision-free index for the asset paths");
    }
    return index;
}

std::string seeds_source(const std::string& name, const std::vector<std::uint32_t>& seeds) {
    std::string out = "constexpr std::uint32_t " + name + "[] = {";
    for (auto s : seeds) out += std::to_string(s) + "u, ";
    return out + "};\n";
}

std::string literal_lines(const std::string& bytes) {
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += 96) out += "    " + cpp_string(bytes.substr(at, 96)) + "\n";
    if (bytes.empty()) out = "    \"\"\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: asset_gen <dist-dir> <init-script.js> <icon-32x32.png> <out.cpp>\n";
        return 2;
    }
    try {
        if (sodium_init() < 0) throw Failure("libsodium does not initialise");
        const fs::path dist = argv[1];
        if (!fs::is_directory(dist)) throw Failure(dist.string() + " is not a folder; build the page first");
        std::vector<std::string> keys;
        for (const auto& e : fs::recursive_directory_iterator(dist)) {
            if (e.is_regular_file()) keys.push_back("/" + fs::relative(e.path(), dist).generic_string());
        }
        std::ranges::sort(keys);
        if (std::ranges::find(keys, "/index.html") == keys.end()) throw Failure("the page build has no index.html");

        const Index index = build_index(keys);
        std::vector<std::string> by_slot(keys.size());
        for (std::size_t k = 0; k < keys.size(); ++k) by_slot[index.slot_of_key[k]] = keys[k];

        std::vector<std::string> pages;
        for (const auto& k : keys) {
            if (k.ends_with(".html")) pages.push_back(k);
        }
        const Index page_index = build_index(pages);
        std::vector<std::string> pages_by_slot(pages.size());
        for (std::size_t k = 0; k < pages.size(); ++k) pages_by_slot[page_index.slot_of_key[k]] = pages[k];

        const std::string init_script = read_bytes(argv[2]);
        const auto image = tessellane::tools::decode_png_rgba(read_bytes(argv[3]));
        if (image.width != 32 || image.height != 32) throw Failure("the window icon must be 32 by 32 pixels");
        const auto& icon = image.rgba;

        std::string out =
            "// Generated by tools/asset_gen.cpp from the page build. Do not edit.\n"
            "#include <cstdint>\n#include <string_view>\n\n"
            "#include \"config/asset_table.hpp\"\n#include \"config/icon.hpp\"\n#include \"config/init_script.hpp\"\n\n"
            "namespace tessellane::config {\nnamespace {\n\n";
        std::string entries = "constexpr AssetEntry entries[] = {\n";
        for (std::size_t s = 0; s < by_slot.size(); ++s) {
            const std::string stored = brotli(read_bytes(dist / by_slot[s].substr(1)));
            const std::string name = "asset_" + std::to_string(s);
            out += "// " + by_slot[s] + "\nconstexpr unsigned char " + name + "[] =\n" + literal_lines(stored) + ";\n";
            entries += "    {" + cpp_string(by_slot[s]) + ", {" + name + ", " + std::to_string(stored.size()) + "}},\n";
        }
        out += "\n" + entries + "};\n" + seeds_source("entry_seeds", index.seeds);
        out += "constexpr HashSource global_hashes[] = {{HashKind::Script, " + cpp_string(csp_sha256(init_script)) +
               "}};\n";
        // The page build writes no inline scripts or styles, so no page has hashes of its own.
        if (!pages.empty()) {
            out += "constexpr PageHashes pages[] = {\n";
            for (const auto& p : pages_by_slot) out += "    {" + cpp_string(p) + ", {}},\n";
            out += "};\n" + seeds_source("page_seeds", page_index.seeds);
        }
        out += "\nconstexpr char init_script_text[] =\n" + literal_lines(init_script) + ";\n";
        out += "\nconstexpr std::uint8_t icon_rgba[" + std::to_string(icon.size()) + "] = {";
        for (std::size_t i = 0; i < icon.size(); ++i) out += (i % 24 ? "" : "\n    ") + std::to_string(icon[i]) + ",";
        out += "\n};\n\n}  // namespace\n\n";
        out +=
            "AssetTable embedded_assets() {\n    return AssetTable{\n"
            "        .entries = entries,\n"
            "        .index = PathIndex{entry_seeds, " +
            std::to_string(keys.size()) +
            "},\n"
            "        .global_hashes = global_hashes,\n";
        if (pages.empty()) {
            out += "        .pages = {},\n        .page_index = {},\n";
        } else {
            out += "        .pages = pages,\n        .page_index = PathIndex{page_seeds, " +
                   std::to_string(pages.size()) + "},\n";
        }
        out +=
            "    };\n}\n\n"
            "std::string_view page_init_script() { return {init_script_text, sizeof init_script_text - 1}; }\n\n"
            "Icon default_window_icon() { return Icon{icon_rgba, 32, 32}; }\n\n"
            "}  // namespace tessellane::config\n";

        std::ofstream file(argv[4], std::ios::binary | std::ios::trunc);
        file << out;
        if (!file.flush()) throw Failure(std::string("cannot write ") + argv[4]);
    } catch (const std::exception& e) {
        std::cerr << "asset_gen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
