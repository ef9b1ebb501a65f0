#include "FileWrite.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

std::string ResolvedPath(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool ReplaceFile(const std::string& target, const std::string& content, mode_t mode,
                 const std::string& tempPrefix, uid_t owner, gid_t group) {
    return ReplaceFileResult(target, content, mode, tempPrefix, owner, group) ==
           TReplaceResult::Done;
}

namespace {

void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)!fsync(fd);
        close(fd);
    }
}

// Removes the temporary file, leaving errno as the failure that made it go.
void RemoveKeepingErrno(const std::string& temp) {
    const int error = errno;
    unlink(temp.c_str());
    errno = error;
}

} // namespace

TReplaceResult ReplaceFileResult(const std::string& target, const std::string& content, mode_t mode,
                                 const std::string& tempPrefix, uid_t owner, gid_t group) {
    std::string temp = DirectoryOf(target) + "/" + tempPrefix + "XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        // Refused by the folder's permissions or a read-only file system; any other failure
        // (a full disk, too many open files) is a failure of the write.
        return errno == EACCES || errno == EPERM || errno == EROFS ? TReplaceResult::NoNewFile
                                                                   : TReplaceResult::Failed;
    // The owner first: changing it may clear the set-user and set-group bits of the mode. A
    // user may not give a file away but may keep its group, where the user is in it.
    if ((owner != uid_t(-1) || group != gid_t(-1)) && fchown(fd, owner, group) != 0)
        (void)!fchown(fd, uid_t(-1), group);
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, content) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok) {
        RemoveKeepingErrno(temp);
        return TReplaceResult::Failed;
    }
    if (rename(temp.c_str(), target.c_str()) != 0) {
        // A sticky folder takes the user's new file but not its rename over another's.
        const bool refused = errno == EPERM || errno == EACCES;
        RemoveKeepingErrno(temp);
        return refused ? TReplaceResult::NoNewFile : TReplaceResult::Failed;
    }
    SyncFolder(DirectoryOf(target)); // so that the rename outlives a power cut
    return TReplaceResult::Done;
}

std::string NewFileTarget(std::string path) {
    for (int links = 0; links < 40; ++links) {
        char buf[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
        if (n < 0)
            return path;
        const std::string to(buf, std::size_t(n));
        path = to.starts_with("/") ? to : DirectoryOf(path) + "/" + to;
    }
    return path;
}

namespace {

// Writes into an existing file that is not a regular one, without creating or truncating it.
// A reader of a FIFO that goes away makes the write fail instead of ending the process.
bool WriteInto(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
    const bool ok = WriteAll(fd, bytes);
    sigaction(SIGPIPE, &before, nullptr);
    const int error = errno;
    const bool closed = close(fd) == 0;
    if (!ok)
        errno = error;
    return closed && ok;
}

// "Unable to write to <path>", with the system's reason for the error where there is one.
[[noreturn]] void FailWriting(const std::string& path, int error) {
    throw std::runtime_error("Unable to write to " + path +
                             (error != 0 ? std::string(": ") + std::strerror(error) : ""));
}

} // namespace

void WriteWholeFile(const std::string& path, const std::string& bytes) {
    struct stat st {};
    errno = 0;
    if (stat(path.c_str(), &st) != 0) {
        // Nothing there yet: a new file, in a folder that must exist.
        if (errno != ENOENT)
            FailWriting(path, errno);
        errno = 0;
        if (!ReplaceFile(NewFileTarget(path), bytes, NewFileMode(), ".lumitra-"))
            FailWriting(path, errno);
        return;
    }
    if (S_ISDIR(st.st_mode))
        FailWriting(path, EISDIR);
    if (access(path.c_str(), W_OK) != 0)
        FailWriting(path, errno);
    errno = 0;
    const bool ok = S_ISREG(st.st_mode)
                        ? ReplaceFile(ResolvedPath(path), bytes, st.st_mode & 07777, ".lumitra-")
                        : WriteInto(path, bytes);
    if (!ok)
        FailWriting(path, errno);
}

bool MakeFolders(const std::string& folder) {
    struct stat st {};
    if (folder.empty() || stat(folder.c_str(), &st) == 0)
        return !folder.empty() && S_ISDIR(st.st_mode);
    const std::string parent = DirectoryOf(folder);
    if (parent != folder && !MakeFolders(parent))
        return false;
    if (mkdir(folder.c_str(), 0700) != 0)
        return errno == EEXIST;
    // Root making a folder in a user's folder (with the user's environment) gives it to that
    // user, so that the user can still write there.
    struct stat above {};
    if (geteuid() == 0 && stat(parent.c_str(), &above) == 0 && above.st_uid != 0)
        (void)!chown(folder.c_str(), above.st_uid, above.st_gid);
    return true;
}

bool IsSameFile(const std::string& path, int fd) {
    struct stat a {
    }, b{};
    return stat(path.c_str(), &a) == 0 && fstat(fd, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool IsNullDevice(const std::string& path) {
    struct stat a {
    }, b{};
    return stat(path.c_str(), &a) == 0 && stat("/dev/null", &b) == 0 && S_ISCHR(a.st_mode) &&
           a.st_rdev == b.st_rdev;
}
