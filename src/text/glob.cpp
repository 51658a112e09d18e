/*
 * Compiles a shell-style wildcard pattern into tokens, then matches whole texts against them by
 * recursive backtracking. compile merges adjacent literal characters into one Literal token and
 * runs of stars into one AnySequence. It stores each bracket class as lo/hi byte pairs and keeps
 * the pattern text as its source. matches walks the tokens left to right, tries every split of the
 * remaining text at an AnySequence, and succeeds only when the text is used up.
 */
#include "text/glob.hpp"

namespace tessellane {

Result<Glob> Glob::compile(std::string_view pattern) {
    std::vector<Token> tokens;
    auto literal = [&tokens](char c) {
        // A character joins the previous Literal when there is one, so "ab" becomes a single token
        // with chars "ab".
        if (tokens.empty() || tokens.back().kind != Token::Kind::Literal) tokens.push_back({Token::Kind::Literal, {}});
        tokens.back().chars.push_back(c);
    };
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '*') {
            // "**" collapses into a single token, so the matcher retries each span once rather
            // than once per star.
            if (tokens.empty() || tokens.back().kind != Token::Kind::AnySequence)
                tokens.push_back({Token::Kind::AnySequence, {}});
        } else if (c == '?') {
            tokens.push_back({Token::Kind::AnyChar, {}});
        } else if (c == '\\') {
            if (++i == pattern.size()) {
                return fail(Error::invalid("pattern ends in an escape: " + std::string(pattern)));
            }
            literal(pattern[i]);
        } else if (c == '[') {
            Token cls{Token::Kind::Class, {}};
            std::size_t j = i + 1;
            if (j < pattern.size() && (pattern[j] == '!' || pattern[j] == '^')) {
                cls.negated = true;
                ++j;
            }
            bool first = true;
            // The first character after "[" or "[!" is always a member, so "[]a]" is a class
            // holding "]" and "a".
            for (; j < pattern.size() && (first || pattern[j] != ']'); ++j, first = false) {
                char lo = pattern[j];
                char hi = lo;
                // A '-' just before "]" is a literal dash: "[a-]" gives the pairs "aa" and "--".
                if (j + 2 < pattern.size() && pattern[j + 1] == '-' && pattern[j + 2] != ']') {
                    hi = pattern[j + 2];
                    j += 2;
                }
                cls.chars.push_back(lo);
                cls.chars.push_back(hi);
            }
            if (j >= pattern.size()) return fail(Error::invalid("unclosed \"[\" in pattern: " + std::string(pattern)));
            tokens.push_back(std::move(cls));
            // i now sits on the closing "]", and the outer loop's ++i moves past it.
            i = j;
        } else {
            literal(c);
        }
    }
    return Glob(std::string(pattern), std::move(tokens));
}

namespace {

using Token = Glob::Token;

bool class_matches(const Token& t, unsigned char c) {
    bool in = false;
    // Bytes are compared unsigned, so bytes from 0x80 up order after ASCII.
    for (std::size_t k = 0; k + 1 < t.chars.size(); k += 2) {
        if (static_cast<unsigned char>(t.chars[k]) <= c && c <= static_cast<unsigned char>(t.chars[k + 1])) in = true;
    }
    // Comparing with negated inverts the test: a negated class matches a byte outside every range.
    return in != t.negated;
}

bool match_from(const std::vector<Token>& tokens, std::size_t ti, std::string_view text) {
    for (; ti < tokens.size(); ++ti) {
        const Token& t = tokens[ti];
        switch (t.kind) {
            case Token::Kind::Literal:
                if (!text.starts_with(t.chars)) return false;
                text.remove_prefix(t.chars.size());
                break;
            case Token::Kind::AnyChar:
                if (text.empty()) return false;
                text.remove_prefix(1);
                break;
            case Token::Kind::Class:
                if (text.empty() || !class_matches(t, static_cast<unsigned char>(text.front()))) return false;
                text.remove_prefix(1);
                break;
            case Token::Kind::AnySequence:
                // skip runs up to text.size() inclusive, so a star at the end of the pattern also
                // matches an empty rest.
                for (std::size_t skip = 0; skip <= text.size(); ++skip) {
                    if (match_from(tokens, ti + 1, text.substr(skip))) return true;
                }
                return false;
        }
    }
    // All tokens are consumed here, so the match succeeds only if no text remains.
    return text.empty();
}

}  // namespace

bool Glob::matches(std::string_view text) const { return match_from(tokens_, 0, text); }

}  // namespace tessellane
