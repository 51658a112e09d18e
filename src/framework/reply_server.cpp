/*
 * Serves the "ipc" scheme for the page. GET returns a reply stored by keep_reply under its token;
 * a POST to the call address runs a command with the body as its arguments, possibly sent in
 * parts; a POST to the save address takes one step of a streamed save. Before any of this, each
 * request must use GET or POST, come from a known window showing the page origin, and carry the
 * page's Origin header. Waiting replies, parts and saves are cleared by one shared sweep timer,
 * started whenever one of them waits and stopped once all three stores are empty.
 */
#include <array>
#include <memory>
#include <span>

#include "framework/app_internal.hpp"
#include "framework/bridge_protocol.hpp"

namespace tessellane::framework {
namespace {

constexpr const char* reply_scheme = "ipc";
constexpr const char* reply_origin = "ipc://localhost/";
// Only the timer interval; how long entries may wait is decided by the stores' own expiry checks.
constexpr guint sweep_seconds = 10;

// Ends the request with a permission-denied error, so the page's fetch fails.
void refuse(WebKitURISchemeRequest* request, const char* why) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, why));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

// The whole request body; the engine hands it over in memory, so reading it does not wait.
std::string read_body(WebKitURISchemeRequest* request) {
    std::string body;
    GObjectPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
    // No body stream gives an empty string.
    if (stream == nullptr) return body;
    // 64 KiB per read: a 150 KiB body takes three reads and one more that returns 0.
    std::array<char, 64 * 1024> chunk{};
    for (;;) {
        gssize got = g_input_stream_read(stream.get(), chunk.data(), chunk.size(), nullptr, nullptr);
        // 0 means end of stream and a negative value a read error; either ends the loop and
        // returns what was read.
        if (got <= 0) break;
        body.append(chunk.data(), static_cast<std::size_t>(got));
    }
    return body;
}

// The page origin may read every reply through CORS, and no-store keeps replies out of any cache.
void finish_with_reply(WebKitURISchemeRequest* request, std::string reply) {
    finish_with_body(request, bytes_owning(std::move(reply)), "application/json; charset=utf-8",
                     {{"Access-Control-Allow-Origin", page_origin}, {"Cache-Control", "no-store"}});
}

gboolean sweep(gpointer data);

void start_sweep(AppHandle& app) {
    AppHandle::Impl& impl = app.impl();
    // pending_sweep of 0 means no timer is running, so repeated calls never start a second one.
    if (impl.pending_sweep == 0) impl.pending_sweep = g_timeout_add_seconds(sweep_seconds, sweep, &app);
}

// A call posted with its arguments as the body, as from a worker of the page: the same command
// table as the script messages, the reply in the response. A large body comes in parts, each
// answered on arrival; the call is made when the last is in.
void answer_call(AppHandle& app, WebKitURISchemeRequest* request, std::string_view address, WindowState& window,
                 std::string shown) {
    // Splits the address into the plain call address and which part of how many this body is.
    auto named = parse_call_part(address);
    if (!named) return finish_with_reply(request, bridge_reply_error(named.error().display()));
    const auto& [plain, part] = *named;
    // The address is checked with empty arguments before the body is read, so a malformed address
    // is refused without reading it.
    if (auto checked = parse_call_request(plain, {}); !checked) {
        return finish_with_reply(request, bridge_reply_error(checked.error().display()));
    }
    std::string body = read_body(request);
    if (part.of > 1) {
        AppHandle::Impl& impl = app.impl();
        auto whole =
            impl.parts.add(window.label, window.page, plain, part, std::move(body), PendingParts::Clock::now());
        // The sweep is started while parts wait, so parts of an abandoned call are dropped later.
        if (!impl.parts.empty()) start_sweep(app);
        if (!whole) return finish_with_reply(request, bridge_reply_error(whole.error().display()));
        // Incomplete calls get an acknowledgement: part 2 of 5 is answered
        // {"ok":true,"received":2}.
        if (!*whole) return finish_with_reply(request, R"({"ok":true,"received":)" + std::to_string(part.part) + "}");
        body = std::move(**whole);
    }
    auto parsed = parse_call_request(plain, body);
    // The text is not needed once parsed; the call may run for a while with its arguments.
    std::string().swap(body);
    if (!parsed) return finish_with_reply(request, bridge_reply_error(parsed.error().display()));
    // Shared so the request stays alive until the responder answers, which may be after this
    // function returns.
    std::shared_ptr<WebKitURISchemeRequest> held = share(request);
    // Every answer goes through app.run_on_main, so whichever thread calls the responder, the
    // request is finished there.
    auto send = [&app, held](std::string text) {
        app.run_on_main([held, text = std::move(text)]() mutable { finish_with_reply(held.get(), std::move(text)); });
    };
    Responder responder([send](std::string json_text) { send(bridge_reply_ok(json_text)); },
                        [send](nlohmann::json error) { send(bridge_reply_error(error)); });
    Call call{std::move(parsed->cmd), Payload(std::move(parsed->args)), responder};
    // The call enters the same routing as script messages, with this window and the URI it shows
    // as its origin.
    route_page_call(app, std::move(call), CallOrigin{window.label, window.label, true, std::move(shown)});
}

// One step of a save the page streams (see pending_saves.hpp): each part is written as it
// arrives, so no part is kept here.
void answer_save(AppHandle& app, WebKitURISchemeRequest* request, std::string_view rest, const WindowState& window) {
    auto step = parse_save_step(rest);
    if (!step) return finish_with_reply(request, bridge_reply_error(step.error().display()));
    AppHandle::Impl& impl = app.impl();
    const auto now = PendingSaves::Clock::now();
    PendingSaves::Status done;
    switch (step->kind) {
        case SaveStep::Kind::Begin: {
            // Parsing without exceptions yields a discarded value on bad JSON, which the object
            // check below refuses.
            const auto args = nlohmann::json::parse(read_body(request), nullptr, false);
            if (!args.is_object() || !args.contains("path") || !args["path"].is_string()) {
                return finish_with_reply(request,
                                         bridge_reply_error("a save begins with its path; nothing was written"));
            }
            const std::string path = args["path"];
            // The opener is handed to begin as a callback rather than called here; with no
            // save_opener it becomes the error "no file can be saved here".
            done = impl.saves.begin(
                window.label, window.page, step->id,
                [&]() -> SaveTargetResult {
                    if (!impl.save_opener) return std::unexpected("no file can be saved here");
                    return impl.save_opener(app, path);
                },
                now);
            break;
        }
        case SaveStep::Kind::Part: {
            const std::string body = read_body(request);
            done = impl.saves.append(window.label, window.page, *step,
                                     std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()), now);
            // A written part is acknowledged with its number; a failed one falls through to the
            // error reply below.
            if (done)
                return finish_with_reply(request, R"({"ok":true,"received":)" + std::to_string(step->number) + "}");
            break;
        }
        case SaveStep::Kind::Finish:
            done = impl.saves.finish(window.label, window.page, *step, now);
            break;
        case SaveStep::Kind::Cancel:
            impl.saves.cancel(window.label, window.page, step->id);
            break;
    }
    // Any save still open keeps the sweep running so an abandoned save is dropped.
    if (!impl.saves.empty()) start_sweep(app);
    finish_with_reply(request, done ? bridge_reply_ok("null") : bridge_reply_error(done.error()));
}

// Checks run in this order: method, the window and the URI it shows, the Origin header, then the
// address.
void answer(WebKitURISchemeRequest* request, gpointer data) {
    AppHandle& app = *static_cast<AppHandle*>(data);
    AppHandle::Impl& impl = app.impl();
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    // A missing method counts as empty and is refused with the rest.
    std::string_view verb = method != nullptr ? method : "";
    if (verb != "GET" && verb != "POST") return refuse(request, "only GET and POST are served");
    // Only our own page may read its replies or call: not another view, not a page it was led to.
    WindowState* window = impl.window_of(webkit_uri_scheme_request_get_web_view(request));
    const char* shown = window != nullptr ? webkit_web_view_get_uri(window->view) : nullptr;
    if (shown == nullptr || !on_page_origin(shown)) return refuse(request, "not asked by the page");
    // The engine names no frame with the request either; the origin it sends does tell a frame
    // inside the page (a sandboxed one sends "null"), and a script cannot set it.
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* asker = headers != nullptr ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    // A missing Origin header is refused just like a foreign one.
    if (asker == nullptr || std::string_view(asker) != page_origin) return refuse(request, "not asked by the page");
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::string_view address = uri != nullptr ? uri : "";
    // The save prefix is tried before the call prefix.
    if (verb == "POST") {
        if (address.starts_with(save_address_prefix)) {
            return answer_save(app, request, address.substr(save_address_prefix.size()), *window);
        }
        if (!address.starts_with(call_address_prefix)) return refuse(request, "no such call");
        return answer_call(app, request, address, *window, shown);
    }
    if (!address.starts_with(reply_origin)) return refuse(request, "no such reply");
    // The reply is taken with the asking window's label; one that cannot be taken is refused as
    // unknown.
    auto body = impl.pending.take(address.substr(std::string_view(reply_origin).size()), window->label,
                                  PendingBodies::Clock::now());
    if (!body) return refuse(request, "no such reply");

    finish_with_body(request, bytes_owning(std::move(*body)), "application/json; charset=utf-8",
                     {{"Access-Control-Allow-Origin", page_origin}, {"Cache-Control", "no-store"}});
}

// Timer callback: drops expired replies, and parts and saves whose window has closed or whose page
// number has changed.
gboolean sweep(gpointer data) {
    AppHandle::Impl& impl = static_cast<AppHandle*>(data)->impl();
    impl.pending.drop_expired(PendingBodies::Clock::now());
    // Parts of a document that has gone wait for nobody.
    impl.parts.drop_stale(
        [&impl](std::string_view owner, std::uint64_t page) {
            const WindowState* window = impl.window(owner);
            return window != nullptr && window->page == page;
        },
        PendingParts::Clock::now());
    impl.saves.drop_stale(
        [&impl](std::string_view owner, std::uint64_t page) {
            const WindowState* window = impl.window(owner);
            return window != nullptr && window->page == page;
        },
        PendingSaves::Clock::now());
    // Keeps firing while any store holds entries; otherwise clears pending_sweep so the next
    // start_sweep makes a new timer.
    if (!impl.pending.empty() || !impl.parts.empty() || !impl.saves.empty()) return G_SOURCE_CONTINUE;
    impl.pending_sweep = 0;
    return G_SOURCE_REMOVE;
}

}  // namespace

void register_reply_scheme(AppHandle& app, WebKitWebContext* context) {
    register_own_scheme(app, context, reply_scheme, answer);
}

// Stores body for the window labelled owner and returns the address the page fetches, reply_origin
// followed by the token; none when no such window exists.
std::optional<std::string> keep_reply(AppHandle& app, const std::string& owner, std::string body) {
    AppHandle::Impl& impl = app.impl();
    if (impl.window(owner) == nullptr) return std::nullopt;
    std::string token = impl.pending.keep(owner, std::move(body), PendingBodies::Clock::now());
    start_sweep(app);
    return reply_origin + token;
}

}  // namespace tessellane::framework
