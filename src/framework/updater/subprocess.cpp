/*
 * Turns an argument list into the null-terminated argv that g_subprocess_newv expects.
 */
#include "framework/updater/subprocess.hpp"

namespace tessellane::updater {

GSubprocess* start_subprocess(const std::vector<std::string>& command, GSubprocessFlags flags, GError** error) {
    // The pointers borrow from command, which must stay alive until the call returns.
    std::vector<const char*> argv;
    for (const auto& arg : command) {
        argv.push_back(arg.c_str());
    }
    argv.push_back(nullptr);
    return g_subprocess_newv(argv.data(), flags, error);
}

}  // namespace tessellane::updater
