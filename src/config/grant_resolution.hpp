#pragma once

// Resolution of the page's grant list (config/grants.json) against the manifests. Run when the
// program is built; the program carries only the result.

#include <string>
#include <string_view>
#include <vector>

#include "config/permissions.hpp"
#include "error/error.hpp"

namespace tessellane::config {

struct PageGrants {
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    bool local = true;
    std::string remote_url;  // the URL pattern when not local
    // "manifest:entry", entry being a permission, a set or "default".
    std::vector<std::string> permissions;
};

Result<PageGrants> parse_grant_list(std::string_view json_text);

struct ResolvedPermission {
    std::string manifest;
    const Permission* permission;
};

// The permissions a permission, a set or "default" stands for, sets expanded recursively,
// in member order, repeats kept.
Result<std::vector<ResolvedPermission>> expand_entry(const ManifestTable& manifests, std::string_view manifest,
                                                     std::string_view entry);

// "core:window" -> "window"; a plug-in's manifest identifier is its module name.
std::string module_name(std::string_view manifest);

// "plugin:" + module + "|" + command
std::string command_key(std::string_view module, std::string_view command);

Result<ResolvedGrants> resolve_grants(const ManifestTable& manifests, const PageGrants& grants);

}  // namespace tessellane::config
