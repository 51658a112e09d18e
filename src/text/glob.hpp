#pragma once

// Shell-style wildcard patterns ("*", "?", "[...]", "\\" escaping) for window labels, page URLs and
// the plug-ins' scopes.

#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"

namespace tessellane {

class Glob {
public:
    // Fails on an unterminated "[" or a trailing "\".
    static Result<Glob> compile(std::string_view pattern);

    bool matches(std::string_view text) const;
    const std::string& source() const { return source_; }

    struct Token {
        enum class Kind { Literal, AnyChar, AnySequence, Class } kind;
        std::string chars;  // Literal: the text; Class: the set as ranges "aa", "az", ...
        bool negated = false;
    };

private:
    Glob(std::string source, std::vector<Token> tokens) : source_(std::move(source)), tokens_(std::move(tokens)) {}
    std::string source_;
    std::vector<Token> tokens_;
};

}  // namespace tessellane
