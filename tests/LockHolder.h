// Another process that holds an exclusive lock on a file, as a second program would, until
// the test lets it go. The holder gives the lock up by itself after a minute, so that a
// program that waits for the lock without bound ends at last and the test fails on what it
// then finds, rather than hanging.
#pragma once

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

// The two kinds of advisory lock: flock, and the POSIX record lock that NFS uses.
enum class TLockKind { Flock, Posix };

struct THeldLock {
    pid_t Holder = -1; // -1: the lock could not be taken
};

namespace lock_holder {

constexpr int HoldAtMostMs = 60000;
constexpr int ReadyWithinMs = 60000;

// In the holder: the lock of the kind on the file, made (0600) when it is missing.
inline bool TakeLock(const std::string& path, TLockKind kind) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (kind == TLockKind::Flock)
        return flock(fd, LOCK_EX | LOCK_NB) == 0;
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return fcntl(fd, F_SETLK, &whole) == 0;
}

} // namespace lock_holder

// Ends the holder and waits until it has gone, so that the lock is free on return.
inline void ReleaseLock(THeldLock& held) {
    if (held.Holder <= 0)
        return;
    kill(held.Holder, SIGKILL);
    waitpid(held.Holder, nullptr, 0);
    held = {};
}

// Starts the holder and waits until it holds the lock; Holder -1 when it could not take it.
// The holder only makes system calls, so it may be forked from a program with threads.
inline THeldLock HoldLockElsewhere(const std::string& path, TLockKind kind = TLockKind::Flock) {
    int ready[2];
    if (pipe(ready) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        const char got = lock_holder::TakeLock(path, kind) ? 'y' : 'n';
        (void)!write(ready[1], &got, 1);
        close(ready[1]);
        poll(nullptr, 0, lock_holder::HoldAtMostMs);
        _exit(0);
    }
    close(ready[1]);
    char got = 'n';
    pollfd answer{ready[0], POLLIN, 0};
    if (pid > 0 && poll(&answer, 1, lock_holder::ReadyWithinMs) == 1)
        (void)!read(ready[0], &got, 1);
    close(ready[0]);
    THeldLock held{pid};
    if (got != 'y')
        ReleaseLock(held);
    return held;
}
