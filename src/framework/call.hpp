#pragma once

// One call of the page, independent of the web view that carried it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessellane::framework {

using RawBody = std::vector<std::uint8_t>;
using Payload = std::variant<nlohmann::json, RawBody>;

// Answers the page at most once; later answers are dropped.
class Responder {
public:
    using Resolve = std::function<void(std::string json_text)>;
    using Reject = std::function<void(nlohmann::json value)>;

    Responder(Resolve resolve, Reject reject)
        : state_(std::make_shared<State>(State{std::move(resolve), std::move(reject), false})) {}

    void resolve(std::string json_text) const {
        if (take()) state_->resolve(std::move(json_text));
    }
    void reject(nlohmann::json value) const {
        if (take()) state_->reject(std::move(value));
    }
    bool answered() const { return state_->answered; }

private:
    struct State {
        Resolve resolve;
        Reject reject;
        bool answered;
    };
    bool take() const {
        if (state_->answered) return false;
        state_->answered = true;
        return true;
    }
    std::shared_ptr<State> state_;
};

struct Call {
    std::string name;
    Payload payload;
    Responder responder;
};

}  // namespace tessellane::framework
