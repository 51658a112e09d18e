#include "framework/call_args.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tessellane::framework {
namespace {

using json = nlohmann::json;

// Builds the value as json::parse does, but collects an array under a top-level key as bytes
// for as long as every element is one; at the first that is not, the bytes become the array's
// first elements and the rest goes in as usual.
class ArgumentsBuilder {
public:
    explicit ArgumentsBuilder(json& root) : root_(root) {}

    bool null() { return value(nullptr); }
    bool boolean(bool flag) { return value(flag); }
    bool number_integer(json::number_integer_t number) {
        // Only "-0" is signed and a byte; it stays signed if the array turns out not to be bytes.
        if (collecting_ && number >= 0 && number <= 255) {
            signed_zeros_.push_back(bytes_.size());
            bytes_.push_back(static_cast<std::uint8_t>(number));
            return true;
        }
        return value(number);
    }
    bool number_unsigned(json::number_unsigned_t number) {
        if (collecting_ && number <= 255) {
            bytes_.push_back(static_cast<std::uint8_t>(number));
            return true;
        }
        return value(number);
    }
    bool number_float(json::number_float_t number, const json::string_t&) { return value(number); }
    bool string(json::string_t& text) { return value(std::move(text)); }
    bool binary(json::binary_t& bytes) { return value(std::move(bytes)); }

    bool start_object(std::size_t) {
        open_.push_back(&place(json::object()));
        return true;
    }
    bool key(json::string_t& name) {
        // Like json::parse: a repeated key's later value replaces the earlier.
        member_ = &(*open_.back())[std::move(name)];
        return true;
    }
    bool end_object() {
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        if (collecting_) stop_collecting();
        if (open_.size() == 1 && open_.back()->is_object()) {
            collecting_ = true;
            return true;
        }
        open_.push_back(&place(json::array()));
        return true;
    }
    bool end_array() {
        if (!collecting_) {
            open_.pop_back();
            return true;
        }
        collecting_ = false;
        // An empty array stays an array: nothing is saved by holding it otherwise.
        *member_ = bytes_.empty() ? json::array() : json::binary(std::move(bytes_));
        bytes_ = {};
        signed_zeros_.clear();
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }

private:
    template <class T>
    bool value(T&& scalar) {
        place(json(std::forward<T>(scalar)));
        return true;
    }

    json& place(json element) {
        if (collecting_) stop_collecting();
        if (open_.empty()) {
            root_ = std::move(element);
            return root_;
        }
        json& container = *open_.back();
        if (container.is_array()) {
            auto& elements = container.get_ref<json::array_t&>();
            elements.push_back(std::move(element));
            return elements.back();
        }
        *member_ = std::move(element);
        return *member_;
    }

    // The array is not bytes after all: what was collected becomes its elements as sent.
    void stop_collecting() {
        collecting_ = false;
        json array = json::array();
        auto& elements = array.get_ref<json::array_t&>();
        elements.reserve(bytes_.size());
        for (std::uint8_t byte : bytes_) elements.emplace_back(static_cast<json::number_unsigned_t>(byte));
        for (std::size_t at : signed_zeros_) elements[at] = json::number_integer_t{0};
        bytes_ = {};
        signed_zeros_.clear();
        *member_ = std::move(array);
        open_.push_back(member_);
    }

    json& root_;
    std::vector<json*> open_;  // the objects and arrays not yet closed, innermost last
    json* member_ = nullptr;   // where the value after the last key goes
    bool collecting_ = false;  // inside an array under a top-level key that is bytes so far
    // Left to grow as it comes: a reserve estimated from the text's length gained neither time
    // nor peak memory (bench/call_args_bench.cpp), the copy the command takes being the peak.
    std::vector<std::uint8_t> bytes_;
    std::vector<std::size_t> signed_zeros_;
};

}  // namespace

std::optional<json> parse_call_arguments(std::string_view text) {
    json root;
    ArgumentsBuilder builder(root);
    if (!json::sax_parse(text, &builder)) return std::nullopt;
    return root;
}

}  // namespace tessellane::framework
