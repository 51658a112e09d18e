#pragma once

// The framework's permission vocabulary (manifests), the page's resolved grants and the
// authority that judges each plug-in call of the page against them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/error.hpp"
#include "text/glob.hpp"

namespace tessellane::config {

// Ordered by the bytes of the key; found by any text view.
template <class V>
using ByKey = std::map<std::string, V, std::less<>>;

// A boolean, a number, a text, a list or a map of scope values.
using ScopeValue = nlohmann::json;

struct Commands {
    std::vector<std::string> allow;
    std::vector<std::string> deny;
};

// Absent lists are kept apart from empty ones.
struct Scopes {
    std::optional<std::vector<ScopeValue>> allow;
    std::optional<std::vector<ScopeValue>> deny;
};

struct Permission {
    std::string identifier;
    std::optional<std::string> description;
    Commands commands;
    Scopes scope;
    std::optional<std::vector<std::string>> platforms;
    std::uint64_t version = 0;  // 0: no version given
};

struct PermissionSet {
    std::string identifier;
    std::string description;
    // Permission or set identifiers in stored order; "manifest:entry" names another manifest.
    std::vector<std::string> permissions;
};

struct Manifest {
    std::optional<PermissionSet> default_set;
    ByKey<Permission> permissions;
    ByKey<PermissionSet> permission_sets;
    std::optional<nlohmann::json> global_scope_schema;
};

// Keyed by manifest identifier ("core", "core:window", "fs", ...); std::map orders by bytes.
using ManifestTable = ByKey<Manifest>;

ManifestTable build_manifests();

struct LocalContext {
    friend bool operator==(const LocalContext&, const LocalContext&) = default;
};

struct RemoteContext {
    Glob url;
};

using ExecutionContext = std::variant<LocalContext, RemoteContext>;

struct GrantEntry {
    std::optional<std::uint64_t> scope_id;
    std::vector<Glob> windows;
    std::vector<Glob> webviews;
    ExecutionContext context;
};

struct ScopeEntry {
    std::vector<ScopeValue> allow;
    std::vector<ScopeValue> deny;
};

struct ResolvedGrants {
    // Command key ("plugin:window|close") -> the entries that grant it.
    ByKey<std::vector<GrantEntry>> allowed_commands;
    ByKey<std::vector<GrantEntry>> denied_commands;
    std::map<std::uint64_t, ScopeEntry> command_scope;
    // Module name ("fs") -> scope values for every command of that module.
    ByKey<ScopeEntry> global_scope;
    // True would judge the application's own commands by the tables as well.
    bool has_app_manifest = false;
};

// The page's grants as they resolve from the grant list in config/ and the manifests.
ResolvedGrants resolved_grants();

struct ScopeManager {
    std::map<std::uint64_t, ScopeEntry> command_scope;
    ByKey<ScopeEntry> global_scope;
};

// Where the calling page came from: our own embedded assets, or a remote URL.
struct Origin {
    bool local = true;
    std::string url;

    static Origin from_assets() { return {true, {}}; }
    static Origin remote(std::string url) { return {false, std::move(url)}; }
};

// The entries that allow a call; they stay valid as long as the authority.
using GrantList = std::vector<const GrantEntry*>;

// "Command " + name + " not allowed by ACL"
std::string refusal_text(std::string_view command);

// Immutable after construction, so concurrent look-ups need no lock.
class PermissionAuthority {
public:
    PermissionAuthority(ManifestTable manifests, ResolvedGrants grants);

    // The access look-up: denied keys give nothing; otherwise the allowed entries whose
    // context fits the origin and whose web-view or window pattern matches.
    std::optional<GrantList> resolve_access(std::string_view command, std::string_view window_label,
                                            std::string_view webview_label, const Origin& origin) const;

    bool has_app_manifest() const { return has_app_manifest_; }

    // Judges one call of the page. Plug-in commands ("plugin:...") must be granted; the
    // application's own commands from our own pages pass unjudged (with no entries).
    // The error's text is what the page receives.
    Result<GrantList> authorize(std::string_view command, std::string_view window_label, const Origin& origin,
                                std::string_view webview_label = {}) const;
    // The same for a page from our own assets (true) or from anywhere else (false).
    Result<GrantList> authorize(std::string_view command, std::string_view window_label, bool page_is_local) const {
        return authorize(command, window_label, page_is_local ? Origin::from_assets() : Origin::remote({}));
    }

    const ManifestTable& manifests() const { return manifests_; }
    const ByKey<std::vector<GrantEntry>>& allowed_commands() const { return allowed_; }
    const ByKey<std::vector<GrantEntry>>& denied_commands() const { return denied_; }
    // The scope of every command of one module, or nullptr when it has none.
    const ScopeEntry* global_scope(std::string_view module) const;

private:
    ManifestTable manifests_;
    ByKey<std::vector<GrantEntry>> allowed_;
    ByKey<std::vector<GrantEntry>> denied_;
    ScopeManager scope_manager_;
    bool has_app_manifest_;
};

}  // namespace tessellane::config
