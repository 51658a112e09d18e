#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "shell/startup/run.hpp"

namespace {

// Before main: a write to a closed pipe must fail rather than end the process, and a closed
// standard stream must not let the next opened file take its number.
__attribute__((constructor(101))) void prepare_process() {
    signal(SIGPIPE, SIG_IGN);
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1) {
            int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (opened != -1 && opened != fd) {
                dup2(opened, fd);
                close(opened);
            }
        }
    }
}

}  // namespace

int main() { tessellane::shell::run(); }
