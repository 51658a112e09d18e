#pragma once

// Runs a piece of a test in a forked child: for limits (file size) and identities (an
// unprivileged user) that must not touch the test process itself.

#include <functional>
#include <optional>
#include <string>

#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessellane::testing {

// The child's failure text, or none when `body` returned an empty text. An exception in the
// body counts as a failure with its message.
inline std::optional<std::string> run_in_child(const std::function<std::string()>& body) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
        return "pipe failed";
    }
    pid_t pid = ::fork();
    if (pid < 0) {
        return "fork failed";
    }
    if (pid == 0) {
        ::close(pipe_fds[0]);
        std::string failure;
        try {
            failure = body();
        } catch (const std::exception& e) {
            failure = std::string("exception: ") + e.what();
        } catch (...) {
            failure = "unknown exception";
        }
        (void)!::write(pipe_fds[1], failure.data(), failure.size());
        ::_exit(failure.empty() ? 0 : 1);
    }
    ::close(pipe_fds[1]);
    std::string failure;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        failure.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) {
        return "the child ended abnormally: " + failure;
    }
    if (WEXITSTATUS(status) != 0) {
        return failure.empty() ? std::string("the child failed") : failure;
    }
    return std::nullopt;
}

// Caps the size of any file this process writes, as a full disk would stop it; gives the cap
// it replaced. Only for a child: writes past the cap fail instead of killing the process.
inline rlim_t limit_file_size(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const rlim_t previous = limit.rlim_cur;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return previous;
}

// A user id with no account, for running as nobody in particular; none when not found.
inline std::optional<uid_t> unused_uid() {
    for (uid_t uid = 47000; uid < 48000; ++uid) {
        if (::getpwuid(uid) == nullptr) {
            return uid;
        }
    }
    return std::nullopt;
}

}  // namespace tessellane::testing
