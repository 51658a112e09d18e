/*
 * Maps a served file's path to a Content-Type by its extension; a path with no listed extension
 * gets application/octet-stream.
 */
#include "framework/content_type.hpp"

#include <array>
#include <utility>

namespace tessellane::framework {
namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
    // The comparison is case-sensitive, so "LOGO.PNG" matches no entry.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> types{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".ico", "image/x-icon"},
        {".json", "application/json"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".wasm", "application/wasm"},
        {".txt", "text/plain"},
        {".map", "application/json"},
    }};
    // The first suffix the path ends with wins. "x.woff2" does not end in ".woff", so it gets
    // font/woff2, and ".jpeg" is not listed, so it falls through.
    for (const auto& [suffix, type] : types) {
        if (ends_with(path, suffix)) return std::string(type);
    }
    return "application/octet-stream";
}

}  // namespace tessellane::framework
