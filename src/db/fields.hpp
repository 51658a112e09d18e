#pragma once

// A record's fields written down once, in declaration order: each field's name, which is both its
// JSON key and its column, and its member. The row readers, the texts for the page, the decoders
// of the page's input and the statements' binds all walk these tables.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "error/error.hpp"

namespace tessellane::db {

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

template <class Record, class T>
struct Field {
    using value_type = T;
    std::string_view name;
    T Record::*member;
    // Whether the page may leave the key out of its input: an optional value is then none, a
    // text so marked is empty.
    bool may_be_absent = is_optional<T>;
};

// The kinds of value a field holds.
enum class Kind { text, optional_text, integer, optional_integer, flag, optional_real };

template <class T>
consteval Kind kind_of() {
    if constexpr (std::is_same_v<T, std::string>)
        return Kind::text;
    else if constexpr (std::is_same_v<T, std::optional<std::string>>)
        return Kind::optional_text;
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return Kind::integer;
    else if constexpr (std::is_same_v<T, std::optional<std::int64_t>>)
        return Kind::optional_integer;
    else if constexpr (std::is_same_v<T, bool>)
        return Kind::flag;
    else {
        static_assert(std::is_same_v<T, std::optional<double>>, "a field of a kind no table knows");
        return Kind::optional_real;
    }
}

template <class Record, class T>
constexpr Kind kind_of(const Field<Record, T>&) {
    return kind_of<T>();
}

template <class Fields>
inline constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<Fields>>;

// Calls step(field, position) for each field in turn while it returns true; false if one did not.
template <class Fields, class Step>
constexpr bool each_field(const Fields& fields, Step&& step) {
    return std::apply(
        [&](const auto&... field) {
            std::size_t position = 0;
            return (step(field, position++) && ...);
        },
        fields);
}

// The same for steps that can fail: the first failure ends the walk and is returned.
template <class Fields, class Step>
Status each_field_checked(const Fields& fields, Step&& step) {
    Status status;
    each_field(fields, [&](const auto& field, std::size_t position) {
        status = step(field, position);
        return status.has_value();
    });
    return status;
}

// The fields at the given positions, in that order.
template <std::size_t... Positions, class Fields>
constexpr auto pick(const Fields& fields) {
    return std::tuple{std::get<Positions>(fields)...};
}

// The first `count` fields, and those from position `first` on.
template <std::size_t count, class Fields>
constexpr auto first_fields(const Fields& fields) {
    return [&]<std::size_t... P>(std::index_sequence<P...>) { return pick<P...>(fields); }
    (std::make_index_sequence<count>{});
}
template <std::size_t first, class Fields>
constexpr auto fields_from(const Fields& fields) {
    return [&]<std::size_t... P>(std::index_sequence<P...>) { return pick<first + P...>(fields); }
    (std::make_index_sequence<field_count<Fields> - first>{});
}

// What the page's JSON text holds before each field's value: `{"id":`, `,"patient_id":`, ...
template <class Fields>
std::array<std::string, field_count<Fields>> key_texts(const Fields& fields) {
    std::array<std::string, field_count<Fields>> keys;
    each_field(fields, [&](const auto& field, std::size_t position) {
        keys[position] = (position == 0 ? "{\"" : ",\"") + std::string(field.name) + "\":";
        return true;
    });
    return keys;
}

}  // namespace tessellane::db
