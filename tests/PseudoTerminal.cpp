/*
 * Makes a raw pseudo-terminal, lets a forked child take it as its controlling terminal, and
 * gathers the child's output until it ends. The test opens the pair before forking; the child
 * calls TakeAsControllingTerminal while the parent stays in ReadUntilEnded, which also reaps it.
 * The descriptors remain open until ClosePseudoTerminal.
 */
#include "PseudoTerminal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr std::chrono::seconds RunLimit{60};

// Reads what the master end holds now, without waiting; false once it holds no more.
bool ReadAvailable(int master, std::string& arrived) {
    char buffer[65536];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0)
        arrived.append(buffer, std::size_t(n));
    // An interrupted read counts as more to come, so a loop tries again; end of file or any other
    // error, such as nothing available in non-blocking mode, ends it.
    return n > 0 || (n < 0 && errno == EINTR);
}

} // namespace

TPseudoTerminal OpenPseudoTerminal(std::string& why) {
    TPseudoTerminal t;
    const auto failed = [&](const char* step) {
        // The text is built before closing, since close may change errno.
        why = std::string(step) + ": " + std::strerror(errno);
        ClosePseudoTerminal(t);
        return t;
    };
    // O_NOCTTY keeps the terminal from becoming the test's own; O_CLOEXEC closes the descriptor in
    // a program the child executes.
    t.Master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (t.Master < 0)
        return failed("posix_openpt");
    // The slave end stays locked until unlockpt, so this must precede its opening.
    if (grantpt(t.Master) != 0 || unlockpt(t.Master) != 0)
        return failed("grantpt or unlockpt");
    char name[128] = {};
    if (ptsname_r(t.Master, name, sizeof name) != 0)
        return failed("ptsname_r");
    t.Slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (t.Slave < 0)
        return failed(name);
    termios raw{};
    if (tcgetattr(t.Slave, &raw) != 0)
        return failed("tcgetattr");
    // Otherwise output processing could turn a written "\n" into "\r\n".
    cfmakeraw(&raw);
    if (tcsetattr(t.Slave, TCSANOW, &raw) != 0)
        return failed("tcsetattr");
    t.Name = name;
    return t;
}

void ClosePseudoTerminal(TPseudoTerminal& terminal) {
    // Handles a half-opened pair, and the -1 makes a second call do nothing.
    for (int* fd : {&terminal.Master, &terminal.Slave}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

bool TakeAsControllingTerminal(const TPseudoTerminal& terminal) {
    // The order matters: only a session leader without a terminal can take one, and setsid makes
    // the child that.
    return setsid() >= 0 && ioctl(terminal.Slave, TIOCSCTTY, 0) == 0;
}

int ReadUntilEnded(const TPseudoTerminal& terminal, pid_t pid, const std::string& shown,
                   std::string& arrived) {
    // Readable once the child has ended (called through syscall: the C library's header
    // declares pidfd_open without C linkage).
    const int ended = int(syscall(SYS_pidfd_open, pid, 0));
    EXPECT_GE(ended, 0) << "pidfd_open: " << std::strerror(errno);
    const auto deadline = std::chrono::steady_clock::now() + RunLimit;
    pollfd watched[2] = {{terminal.Master, POLLIN, 0}, {ended, POLLIN, 0}};
    bool running = ended >= 0;
    while (running) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The time left is worked out anew each round, so output does not extend the limit. A
        // negative timeout would wait for ever, hence the 0.
        const int ready = poll(watched, 2, int(std::max<long>(left.count(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            ADD_FAILURE() << shown << " was still running after " << RunLimit.count()
                          << " s, and was killed; the terminal had received \"" << arrived << "\"";
            // Leaves the loop but not the function, so the remaining output is still read and the
            // child reaped, giving 128 + 9 = 137.
            kill(pid, SIGKILL);
            break;
        }
        if (watched[0].revents != 0)
            ReadAvailable(terminal.Master, arrived);
        running = watched[1].revents == 0;
    }
    // What the child wrote just before it ended; the test holds the terminal open, so the
    // master end then has no more once it is read.
    const int flags = fcntl(terminal.Master, F_GETFL);
    // With the slave end open there is no end of file, so a blocking read would hang once the
    // output is used up.
    fcntl(terminal.Master, F_SETFL, flags | O_NONBLOCK);
    while (ReadAvailable(terminal.Master, arrived)) {
    }
    fcntl(terminal.Master, F_SETFL, flags);
    if (ended >= 0)
        close(ended);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
