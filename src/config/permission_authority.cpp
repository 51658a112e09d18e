/*
 * Judges each command call of the page against grant tables that PermissionAuthority takes over at
 * construction and never changes. authorize lets the application's own commands from local pages
 * pass when there is no app manifest. Otherwise it asks resolve_access, which refuses any command
 * in the denied table, then keeps the allowed entries whose execution context fits the origin and
 * whose web-view or window pattern matches the caller. An empty selection becomes the refusal_text
 * error the page receives.
 */
#include <algorithm>

#include "config/permissions.hpp"

namespace tessellane::config {

std::string refusal_text(std::string_view command) {
    std::string text = "Command ";
    text += command;
    text += " not allowed by ACL";
    return text;
}

PermissionAuthority::PermissionAuthority(ManifestTable manifests, ResolvedGrants grants)
    : manifests_(std::move(manifests)),
      allowed_(std::move(grants.allowed_commands)),
      denied_(std::move(grants.denied_commands)),
      scope_manager_{std::move(grants.command_scope), std::move(grants.global_scope)},
      has_app_manifest_(grants.has_app_manifest) {}

namespace {

bool context_fits(const ExecutionContext& context, const Origin& origin) {
    // A local grant entry fits only a local origin, and a remote entry fits only a remote origin
    // whose URL its glob matches, so neither kind stands in for the other.
    if (std::holds_alternative<LocalContext>(context)) return origin.local;
    return !origin.local && std::get<RemoteContext>(context).url.matches(origin.url);
}

bool any_matches(const std::vector<Glob>& patterns, std::string_view label) {
    return std::ranges::any_of(patterns, [label](const Glob& g) { return g.matches(label); });
}

}  // namespace

std::optional<GrantList> PermissionAuthority::resolve_access(std::string_view command, std::string_view window_label,
                                                             std::string_view webview_label,
                                                             const Origin& origin) const {
    // The denied table is checked first, so a command present in both tables is refused whatever
    // its allowed entries say.
    if (denied_.find(command) != denied_.end()) return std::nullopt;
    const auto it = allowed_.find(command);
    if (it == allowed_.end()) return std::nullopt;
    GrantList selected;
    for (const auto& entry : it->second) {
        if (!context_fits(entry.context, origin)) continue;
        // A match on either label is enough, and an entry whose two pattern lists are both empty
        // never matches.
        if (any_matches(entry.webviews, webview_label) || any_matches(entry.windows, window_label)) {
            selected.push_back(&entry);
        }
    }
    if (selected.empty()) return std::nullopt;
    return selected;
}

Result<GrantList> PermissionAuthority::authorize(std::string_view command, std::string_view window_label,
                                                 const Origin& origin, std::string_view webview_label) const {
    const bool plugin_command = command.starts_with("plugin:");
    // The empty list means passed with no entries; remote pages and plug-in commands always go
    // through the tables.
    if (!plugin_command && !has_app_manifest_ && origin.local) return GrantList{};
    if (auto granted = resolve_access(command, window_label, webview_label, origin)) return std::move(*granted);
    return fail(Error::invalid(refusal_text(command)));
}

const ScopeEntry* PermissionAuthority::global_scope(std::string_view module) const {
    const auto it = scope_manager_.global_scope.find(module);
    return it == scope_manager_.global_scope.end() ? nullptr : &it->second;
}

}  // namespace tessellane::config
