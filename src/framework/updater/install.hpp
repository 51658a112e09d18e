#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gio/gio.h>

#include "error/error.hpp"
#include "framework/updater/target.hpp"

namespace tessellane::updater {

// A downloaded file whose minisign signature verified against the configured key. Only
// verify_update makes one, so nothing unverified can reach an install step.
class VerifiedUpdate {
public:
    const std::filesystem::path& file() const { return file_; }

private:
    explicit VerifiedUpdate(std::filesystem::path file) : file_(std::move(file)) {}
    std::filesystem::path file_;

    friend Result<VerifiedUpdate> verify_update(const std::filesystem::path& file, std::string_view signature_base64,
                                                std::string_view pubkey_base64);
};

// signature_base64: the manifest's "signature"; pubkey_base64: the configured "pubkey". Keep the file
// in a folder only this user can write to until it is installed.
Result<VerifiedUpdate> verify_update(const std::filesystem::path& file, std::string_view signature_base64,
                                     std::string_view pubkey_base64);

// Writes the update to a temporary file in the AppImage's folder, flushes it to disk, makes it
// executable (0755) and renames it over the AppImage, so that the old file stays whole until then.
// A symbolic link named by appimage is followed: the file it points to is replaced.
Status replace_appimage(const VerifiedUpdate& update, const std::filesystem::path& appimage);

// The command that installs a package, run as given without a shell: "pkexec dpkg -i <file>" or
// "pkexec rpm -U <file>". Empty for an AppImage.
std::vector<std::string> package_install_command(BundleKind kind, const std::filesystem::path& file);

// Installs the update the way target says: replace_appimage, or the package command, waiting for it
// on the caller's main loop. done runs once, from that loop. The cancellable is looked at only
// before the install starts: a package manager is never interrupted half-way.
void install_update_async(const VerifiedUpdate& update, const InstallTarget& target, GCancellable* cancellable,
                          std::function<void(Status)> done);

}  // namespace tessellane::updater
