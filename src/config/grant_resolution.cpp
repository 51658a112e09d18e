/*
 * Turns the page's grant list into command and scope tables. parse_grant_list reads the JSON into
 * PageGrants. resolve_grants compiles its window, webview and URL patterns into one GrantEntry and
 * expands every "manifest:entry" reference into concrete permissions through expand_entry and
 * expand_into. It files each permission under the module's global scope when it has no commands,
 * and otherwise under the command keys it allows or denies. ResolvedPermission pointers point into
 * the ManifestTable that was passed in, so that table must outlive them.
 */
#include "config/grant_resolution.hpp"

#include <nlohmann/json.hpp>

#include "error/error.hpp"

namespace tessellane::config {
namespace {

// "a:b:c" -> ("a:b", "c"); no colon -> (fallback, whole).
std::pair<std::string, std::string> split_reference(std::string_view reference, std::string_view fallback) {
    // The last colon splits, so manifest identifiers may themselves contain colons:
    // "core:window:allow-close" gives ("core:window", "allow-close"), and "allow-close" alone
    // gives (fallback, "allow-close").
    const auto colon = reference.rfind(':');
    if (colon == std::string_view::npos) return {std::string(fallback), std::string(reference)};
    return {std::string(reference.substr(0, colon)), std::string(reference.substr(colon + 1))};
}

Status expand_into(const ManifestTable& manifests, std::string_view manifest_id, std::string_view entry,
                   std::vector<ResolvedPermission>& out, std::vector<std::string>& stack) {
    const auto m = manifests.find(manifest_id);
    if (m == manifests.end()) return fail(Error::invalid("unknown manifest \"" + std::string(manifest_id) + "\""));
    const std::string where = std::string(manifest_id) + ":" + std::string(entry);
    const PermissionSet* set = nullptr;
    // Lookup order: "default" means the default set only when the manifest has one, and otherwise
    // falls through like any other name. A set is tried before a plain permission of the same
    // name. A plain permission is a leaf and is appended without a cycle check.
    if (entry == "default" && m->second.default_set) {
        set = &*m->second.default_set;
    } else if (auto s = m->second.permission_sets.find(entry); s != m->second.permission_sets.end()) {
        set = &s->second;
    } else if (auto p = m->second.permissions.find(entry); p != m->second.permissions.end()) {
        out.push_back({std::string(manifest_id), &p->second});
        return {};
    } else {
        return fail(Error::invalid("unknown permission \"" + where + "\""));
    }
    // stack holds the "manifest:entry" of each set currently being expanded, so meeting one again
    // is a cycle. A set reached twice through separate branches is no longer on the stack the
    // second time, so its permissions appear twice in out.
    for (const auto& seen : stack) {
        if (seen == where) return fail(Error::invalid("permission set \"" + where + "\" contains itself"));
    }
    stack.push_back(where);
    for (const auto& member : set->permissions) {
        // Members without a colon are looked up in this set's own manifest.
        const auto [member_manifest, member_entry] = split_reference(member, manifest_id);
        if (auto r = expand_into(manifests, member_manifest, member_entry, out, stack); !r) return r;
    }
    stack.pop_back();
    return {};
}

Result<std::vector<std::string>> string_list(const nlohmann::json& doc, const char* key) {
    std::vector<std::string> out;
    // An absent key gives an empty list; a present key must be an array holding only strings.
    if (!doc.contains(key)) return out;
    if (!doc[key].is_array()) return fail(Error::invalid(std::string("\"") + key + "\" must be a list of texts"));
    for (const auto& v : doc[key]) {
        if (!v.is_string()) return fail(Error::invalid(std::string("\"") + key + "\" must be a list of texts"));
        out.push_back(v.get<std::string>());
    }
    return out;
}

}  // namespace

Result<PageGrants> parse_grant_list(std::string_view json_text) {
    // The third argument turns off exceptions, so malformed text gives a discarded value instead
    // of throwing.
    const auto doc = nlohmann::json::parse(json_text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return fail(Error::invalid("the grant list is not a JSON object"));
    PageGrants g;
    TESSELLANE_TRY(g.windows, string_list(doc, "windows"));
    TESSELLANE_TRY(g.webviews, string_list(doc, "webviews"));
    TESSELLANE_TRY(g.permissions, string_list(doc, "permissions"));
    // Any "remote" string switches the grant to a remote context; its pattern is compiled later in
    // resolve_grants.
    if (doc.contains("remote")) {
        if (!doc["remote"].is_string()) return fail(Error::invalid("\"remote\" must be a URL pattern"));
        g.local = false;
        g.remote_url = doc["remote"].get<std::string>();
    }
    return g;
}

Result<std::vector<ResolvedPermission>> expand_entry(const ManifestTable& manifests, std::string_view manifest,
                                                     std::string_view entry) {
    std::vector<ResolvedPermission> out;
    std::vector<std::string> stack;
    TESSELLANE_CHECK(expand_into(manifests, manifest, entry, out, stack));
    return out;
}

std::string module_name(std::string_view manifest) {
    // Only the "core:" prefix is stripped: "core:window" becomes "window", while "core" and "fs"
    // stay as they are.
    if (manifest.starts_with("core:")) manifest.remove_prefix(5);
    return std::string(manifest);
}

std::string command_key(std::string_view module, std::string_view command) {
    std::string key = "plugin:";
    key += module;
    key += '|';
    key += command;
    return key;
}

Result<ResolvedGrants> resolve_grants(const ManifestTable& manifests, const PageGrants& grants) {
    // One entry describes where the grant applies; a copy of it is pushed under every command that
    // the grant allows or denies.
    GrantEntry entry;
    for (const auto& w : grants.windows) {
        TESSELLANE_TRY(auto glob, Glob::compile(w));
        entry.windows.push_back(std::move(glob));
    }
    for (const auto& w : grants.webviews) {
        TESSELLANE_TRY(auto glob, Glob::compile(w));
        entry.webviews.push_back(std::move(glob));
    }
    if (grants.local) {
        entry.context = LocalContext{};
    } else {
        TESSELLANE_TRY(auto glob, Glob::compile(grants.remote_url));
        entry.context = RemoteContext{std::move(glob)};
    }

    ResolvedGrants out;
    for (const auto& reference : grants.permissions) {
        // The fallback is empty, so a reference without a colon has no manifest and is rejected.
        const auto [manifest, name] = split_reference(reference, "");
        if (manifest.empty()) return fail(Error::invalid("grant \"" + reference + "\" names no manifest"));
        TESSELLANE_TRY(auto expanded, expand_entry(manifests, manifest, name));
        for (const auto& [from, p] : expanded) {
            const std::string module = module_name(from);
            const bool has_scope =
                (p->scope.allow && !p->scope.allow->empty()) || (p->scope.deny && !p->scope.deny->empty());
            // A permission with no commands only adds scope values to the module's global scope.
            // The module's entry is created even when both lists are absent or empty.
            if (p->commands.allow.empty() && p->commands.deny.empty()) {
                auto& scope = out.global_scope[module];
                if (p->scope.allow)
                    scope.allow.insert(scope.allow.end(), p->scope.allow->begin(), p->scope.allow->end());
                if (p->scope.deny) scope.deny.insert(scope.deny.end(), p->scope.deny->begin(), p->scope.deny->end());
                continue;
            }
            // Nothing granted to the page needs a scope of its own command.
            if (has_scope) {
                return fail(Error::invalid("permission \"" + from + ":" + p->identifier +
                                           "\" has both commands and scope values, which the tables do not carry"));
            }
            // A command granted twice gets the entry twice, and allow and deny are kept apart. For
            // example, "allow-close" of "core:window" adds an entry under "plugin:window|close".
            for (const auto& c : p->commands.allow) out.allowed_commands[command_key(module, c)].push_back(entry);
            for (const auto& c : p->commands.deny) out.denied_commands[command_key(module, c)].push_back(entry);
        }
    }
    out.has_app_manifest = false;
    return out;
}

}  // namespace tessellane::config
