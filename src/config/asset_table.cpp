/*
 * Serves lookups over a table of Brotli-compressed files built into the program, and gathers CSP
 * hash sources for HTML pages. find maps a path to a slot through the index and confirms the slot
 * by comparing the stored path. get decompresses the match into a new buffer on every call.
 * csp_hashes finds the page's own list in the same way and adds it after the global list.
 */
#include "config/asset_table.hpp"

#include <memory>

#include <brotli/decode.h>

namespace tessellane::config {
namespace {

// One complete stream into a buffer that starts at the stored size and grows as needed.
std::optional<std::vector<unsigned char>> decompress(std::span<const unsigned char> stored) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
    if (!state) return std::nullopt;
    // The buffer starts at no less than 64 bytes, so an empty input still has room. Each
    // NEEDS_MORE_OUTPUT doubles it: 100 stored bytes that expand to 500 grow 100, 200, 400, 800,
    // and the buffer is then cut to 500.
    std::vector<unsigned char> out(std::max<std::size_t>(stored.size(), 64));
    std::size_t available_in = stored.size();
    const std::uint8_t* next_in = stored.data();
    std::size_t written = 0;
    while (true) {
        // Recomputed on each pass because the resize below can move the buffer's storage.
        std::size_t available_out = out.size() - written;
        std::uint8_t* next_out = out.data() + written;
        const auto result =
            BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        written = out.size() - available_out;
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            // Trailing bytes after the stream mean the stored bytes are not one stream.
            if (available_in != 0) return std::nullopt;
            out.resize(written);
            return out;
        }
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            out.resize(out.size() * 2);
            continue;
        }
        return std::nullopt;  // an error, or input ended before the stream did
    }
}

}  // namespace

const AssetEntry* AssetTable::find(std::string_view path) const {
    const auto slot = index.slot_of(path);
    // A slot counts only if it is in range and its stored path equals the request exactly;
    // otherwise the path is unknown.
    if (!slot || *slot >= entries.size()) return nullptr;
    const AssetEntry& e = entries[*slot];
    return e.path == path ? &e : nullptr;
}

std::optional<std::vector<unsigned char>> AssetTable::get(std::string_view path) const {
    const AssetEntry* e = find(path);
    if (!e) return std::nullopt;
    return decompress(e->bytes);
}

std::vector<HashSource> AssetTable::csp_hashes(std::string_view html_path) const {
    std::vector<HashSource> out(global_hashes.begin(), global_hashes.end());
    if (const auto slot = page_index.slot_of(html_path);
        slot && *slot < pages.size() && pages[*slot].path == html_path) {
        out.insert(out.end(), pages[*slot].hashes.begin(), pages[*slot].hashes.end());
    }
    return out;
}

}  // namespace tessellane::config
