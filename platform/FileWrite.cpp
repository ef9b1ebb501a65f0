#include "FileWrite.h"

#include <acl/libacl.h>
#include <algorithm>
#include <attr/error_context.h>
#include <attr/libattr.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <string_view>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

std::string ResolvedPath(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

namespace {

// The names of a path, in order, without the empty ones that slashes leave.
std::vector<std::string> NamesOf(const std::string& path) {
    std::vector<std::string> names;
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string::npos)
            slash = path.size();
        if (slash > at)
            names.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return names;
}

std::string Joined(std::string folder, const std::string& name) {
    if (!folder.ends_with('/'))
        folder += '/';
    return folder.append(name);
}

// The target of the link, or none when it cannot be read.
std::optional<std::string> LinkText(const std::string& link) {
    char buf[PATH_MAX];
    const ssize_t n = readlink(link.c_str(), buf, sizeof buf);
    if (n < 0 || std::size_t(n) >= sizeof buf)
        return std::nullopt;
    return std::string(buf, std::size_t(n));
}

constexpr int kMostLinks = 40; // as the kernel follows at most

} // namespace

std::optional<std::string> SafelyResolvedPath(const std::string& path) {
    std::string done = "/"; // the part walked: real folders only
    if (!path.starts_with("/")) {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr)
            return std::nullopt;
        done = cwd;
    }
    std::vector<std::string> left = NamesOf(path);
    std::reverse(left.begin(), left.end()); // the next name at the back
    for (int links = 0; !left.empty();) {
        const std::string name = left.back();
        left.pop_back();
        if (name == ".")
            continue;
        if (name == "..") {
            done = DirectoryOf(done);
            continue;
        }
        const std::string next = Joined(done, name);
        struct stat st {};
        if (lstat(next.c_str(), &st) != 0) {
            // Nothing there (or nothing to look at): the rest stands as it is.
            done = next;
            for (auto it = left.rbegin(); it != left.rend(); ++it)
                done = Joined(done, *it);
            return done;
        }
        if (!S_ISLNK(st.st_mode)) {
            done = next;
            continue;
        }
        const std::optional<std::string> to = LinkText(next);
        if ((st.st_uid != geteuid() && st.st_uid != 0) || ++links > kMostLinks || !to)
            return std::nullopt;
        if (to->starts_with("/"))
            done.erase(1); // the root
        const std::vector<std::string> more = NamesOf(*to);
        left.insert(left.end(), more.rbegin(), more.rend());
    }
    return done;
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

// Whether the folder entry at path (not followed, if a link) is the open file fd.
bool IsEntryOf(const std::string& path, int fd) {
    struct stat a {
    }, b{};
    return lstat(path.c_str(), &a) == 0 && fstat(fd, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// What a whole file the writers leave half written begins with: a PNG picture or an SVG chart.
// A file of a temporary file's name that begins otherwise is someone's own and stays.
constexpr std::string_view LeftoverStarts[] = {"\x89PNG\r\n\x1a\n", "<?xml", "<svg"};

bool BeginsAsLeftover(int fd) {
    char head[16];
    const ssize_t n = pread(fd, head, sizeof head, 0);
    const std::string_view begun(head, n > 0 ? std::size_t(n) : 0);
    for (const std::string_view start : LeftoverStarts)
        if (begun.starts_with(start))
            return true;
    return false;
}

// Removes the file at path if it is a temporary file that a writer stopped half way left: a
// regular file of this user's that begins as a picture or chart does and that no live writer
// holds locked.
void RemoveIfLeftover(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
        return;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (BeginsAsLeftover(fd) && flock(fd, LOCK_EX | LOCK_NB) == 0 && IsEntryOf(path, fd))
        unlink(path.c_str());
    close(fd);
}

// Removes the leftovers of writers that were killed half way: the files in the folder named
// from the prefix and six characters, as the temporary files of a replacement are, other than
// the target itself.
void RemoveLeftovers(const std::string& target, const std::string& prefix) {
    const std::string folder = DirectoryOf(target);
    const std::string own = target.substr(target.rfind('/') + 1);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() == prefix.size() + 6 && name.starts_with(prefix) && name != own)
            RemoveIfLeftover(folder + "/" + name);
    }
    closedir(dir);
}

// The temporary file of one replacement, locked (flock) while it lives so that no other
// writer takes it for a leftover. Unnamed until it is complete where the file system makes
// unnamed files (Name empty), else named from the start.
struct TTempFile {
    int Fd = -1;
    std::string Name;
};

constexpr int kNameTries = 100;
constexpr char kNameLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The prefix and six random letters or digits.
std::string RandomName(const std::string& prefix) {
    std::string name = prefix;
    for (int i = 0; i < 6; ++i)
        name += kNameLetters[arc4random_uniform(sizeof kNameLetters - 1)];
    return name;
}

// A named temporary file, locked. One that a tidying writer took for a leftover in the instant
// before it was locked is gone by then: another is made.
TTempFile NamedTempFile(const std::string& folder, const std::string& prefix) {
    for (int tries = 0; tries < kNameTries; ++tries) {
        std::string name = folder + "/" + prefix + "XXXXXX";
        const int fd = mkstemp(name.data());
        if (fd < 0)
            return {};
        // Where the file system takes no lock, no writer can lock: none removes the file.
        (void)!flock(fd, LOCK_EX);
        if (IsEntryOf(name, fd))
            return {fd, name};
        close(fd);
    }
    errno = EEXIST;
    return {};
}

// Whether an unnamed file can be given a name: through its link in /proc, the only way that
// needs no privilege.
bool CanNameUnnamedFiles() {
    return access("/proc/self/fd", F_OK) == 0;
}

// A new temporary file in the folder, unnamed where the file system makes such files. On
// failure Fd is negative and errno says why.
TTempFile OpenTempFile(const std::string& folder, const std::string& prefix) {
    if (CanNameUnnamedFiles()) {
        const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) {
            (void)!flock(fd, LOCK_EX); // before it has a name that others could see
            return {fd, ""};
        }
        // A file system or a kernel without unnamed files; anything else is the failure.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return {};
    }
    return NamedTempFile(folder, prefix);
}

// Links the complete unnamed file into the folder under a new temporary name.
bool GiveName(TTempFile& temp, const std::string& folder, const std::string& prefix) {
    const std::string link = "/proc/self/fd/" + std::to_string(temp.Fd);
    for (int tries = 0; tries < kNameTries; ++tries) {
        const std::string name = folder + "/" + RandomName(prefix);
        if (linkat(AT_FDCWD, link.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp.Name = name;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Closes and removes the temporary file, leaving errno as the failure that made it go.
void Discard(const TTempFile& temp) {
    const int error = errno;
    if (!temp.Name.empty())
        unlink(temp.Name.c_str());
    close(temp.Fd);
    errno = error;
}

// Notes the first failure of an extended attribute's copy, other than one the process may not
// set (EPERM, EACCES), the file system takes none of (ENOTSUP) or is gone meanwhile (ENODATA).
struct TAttrCopy {
    error_context Context;
    int Error = 0;
};

void NoteAttrError(error_context* context, const char* /*format*/, ...) {
    const int error = errno;
    TAttrCopy* copy = reinterpret_cast<TAttrCopy*>(context);
    if (copy->Error == 0 && error != EPERM && error != EACCES && error != ENOTSUP &&
        error != ENODATA)
        copy->Error = error;
}

// The extended attributes copied: all but the access control lists, which go with the mode,
// and those the system's table (/etc/xattr.conf) says never to copy. The table is read without
// the copy's context, so that one it cannot read is no failure of the copy.
int IsCopiedAttr(const char* name, error_context* /*context*/) {
    return std::strcmp(name, "system.posix_acl_access") != 0 &&
           std::strcmp(name, "system.posix_acl_default") != 0 &&
           attr_copy_action(name, nullptr) != ATTR_ACTION_SKIP;
}

// Copies the extended attributes of the old file (open, or -1 with the reason of its open in
// openError) that the process may read and set onto the open file. Nothing where the file is
// gone or may not be read (its user.* attributes then may not be read either).
bool CopyAttrs(int from, int openError, int to) {
    if (from < 0) {
        errno = openError;
        return openError == ENOENT || openError == EACCES || openError == EPERM;
    }
    TAttrCopy copy{{NoteAttrError, nullptr, nullptr}, 0};
    (void)attr_copy_fd("the old file", from, "the new file", to, IsCopiedAttr, &copy.Context);
    errno = copy.Error;
    return copy.Error == 0;
}

// Gives the open file the access ACL of the old file (open, else named by path), once its
// mode is set (a change of mode rewrites the ACL's mask). An ACL that says no more than the
// mode strips what the folder's default ACL gave the new file. Nothing where the file is gone
// or its file system has no ACLs; an ACL beyond the mode that cannot be set is a failure,
// since the new file would be open wider than the old one.
bool CopyAcl(int from, const std::string& path, int to, mode_t mode) {
    acl_t acl = from >= 0 ? acl_get_fd(from) : acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    if (acl == nullptr)
        return errno == ENOENT || errno == ENOTSUP || errno == ENOSYS;
    if (acl_equiv_mode(acl, nullptr) == 0) {
        acl_free(acl);
        if (acl_extended_fd(to) != 1)
            return true;
        acl = acl_from_mode(mode);
        if (acl == nullptr)
            return false;
    }
    const bool ok = acl_set_fd(to, acl) == 0;
    const int error = errno;
    acl_free(acl);
    errno = error;
    return ok;
}

// Gives the new file its owner and group (where the process may set them), its extended
// attributes, its mode and its ACL, in that order: a change of owner clears the set-user and
// set-group bits and file capabilities, and a user may set user.* attributes only on a file
// that is still the user's own and writable.
bool SetAccess(int fd, const std::string& old, mode_t mode, uid_t owner, gid_t group) {
    // A user may not give a file away but may keep its group, where the user is in it.
    if ((owner != uid_t(-1) || group != gid_t(-1)) && fchown(fd, owner, group) != 0)
        (void)!fchown(fd, uid_t(-1), group);
    // The old file is read without following a link that has taken its place meanwhile, so
    // that what the new file gets comes from the file it replaces; where the process may not
    // read it, only its ACL is read, by name.
    const int from = open(old.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    const int openError = from < 0 ? errno : 0;
    if (openError == ELOOP)
        return false;
    const bool ok =
        CopyAttrs(from, openError, fd) && fchmod(fd, mode) == 0 && CopyAcl(from, old, fd, mode);
    const int error = errno;
    if (from >= 0)
        close(from);
    errno = error;
    return ok;
}

} // namespace

TReplaceResult ReplaceFileResult(const std::string& target, const std::string& content, mode_t mode,
                                 const std::string& tempPrefix, uid_t owner, gid_t group) {
    const std::string folder = DirectoryOf(target);
    TTempFile temp = OpenTempFile(folder, tempPrefix);
    if (temp.Fd < 0)
        // Refused by the folder's permissions or a read-only file system; any other failure
        // (a full disk, too many open files) is a failure of the write.
        return errno == EACCES || errno == EPERM || errno == EROFS ? TReplaceResult::NoNewFile
                                                                   : TReplaceResult::Failed;
    // The content first, while the file is the writer's own: writing may clear the set-user
    // and set-group bits and file capabilities, which the access set afterwards then keeps.
    const bool ok = WriteAll(temp.Fd, content) && SetAccess(temp.Fd, target, mode, owner, group) &&
                    fsync(temp.Fd) == 0 &&
                    (!temp.Name.empty() || GiveName(temp, folder, tempPrefix));
    if (!ok) {
        Discard(temp);
        return TReplaceResult::Failed;
    }
    if (rename(temp.Name.c_str(), target.c_str()) != 0) {
        // A sticky folder takes the user's new file but not its rename over another's.
        const bool refused = errno == EPERM || errno == EACCES;
        Discard(temp);
        return refused ? TReplaceResult::NoNewFile : TReplaceResult::Failed;
    }
    close(temp.Fd);     // the lock goes once the name is the target's
    SyncFolder(folder); // so that the rename outlives a power cut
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

// Replaces the target through a temporary file named ".lumitra-" and six characters, first
// removing those that writers killed half way left in its folder.
bool ReplaceTidily(const std::string& target, const std::string& bytes, mode_t mode) {
    const std::string prefix = ".lumitra-";
    RemoveLeftovers(target, prefix);
    return ReplaceFile(target, bytes, mode, prefix);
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
        if (!ReplaceTidily(NewFileTarget(path), bytes, NewFileMode()))
            FailWriting(path, errno);
        return;
    }
    if (S_ISDIR(st.st_mode))
        FailWriting(path, EISDIR);
    if (access(path.c_str(), W_OK) != 0)
        FailWriting(path, errno);
    errno = 0;
    const bool ok = S_ISREG(st.st_mode)
                        ? ReplaceTidily(ResolvedPath(path), bytes, st.st_mode & 07777)
                        : WriteInto(path, bytes);
    if (!ok)
        FailWriting(path, errno);
}

namespace {

bool MakeFoldersOnPath(const std::string& folder) {
    struct stat st {};
    if (folder.empty() || stat(folder.c_str(), &st) == 0)
        return !folder.empty() && S_ISDIR(st.st_mode);
    const std::string parent = DirectoryOf(folder);
    if (parent != folder && !MakeFoldersOnPath(parent))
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

} // namespace

bool MakeFolders(const std::string& folder) {
    const std::optional<std::string> walked = SafelyResolvedPath(folder);
    return walked && MakeFoldersOnPath(*walked);
}

namespace {

// The device nodes that stand for another terminal: the process's controlling terminal and
// the system console. Written to, they write to that terminal, whose own node they are not.
const char* const TerminalAliases[] = {"/dev/tty", "/dev/console"};

bool IsTerminalAlias(const struct stat& st) {
    if (!S_ISCHR(st.st_mode))
        return false;
    for (const char* alias : TerminalAliases) {
        struct stat a {};
        if (stat(alias, &a) == 0 && S_ISCHR(a.st_mode) && a.st_rdev == st.st_rdev)
            return true;
    }
    return false;
}

// The device of the terminal that a descriptor open on a terminal writes to, through an
// alias to the terminal itself; 0 when it is no terminal.
dev_t TerminalOf(int fd) {
    unsigned int dev = 0;
    if (ioctl(fd, TIOCGDEV, &dev) != 0)
        return 0;
    // The kernel's 32-bit encoding: the minor's low 8 bits, 12 bits of major, then the minor's
    // upper 12.
    return makedev((dev >> 8) & 0xfff, (dev & 0xff) | ((dev >> 12) & 0xfff00));
}

// The device that a character device writes to. For an alias, the terminal it stands for, read
// from fd open on it or, with fd -1, from the path opened for a moment (never made the
// controlling terminal); 0 when that is no terminal. For any other device, its own.
dev_t DeviceWrittenTo(const struct stat& st, const std::string& path, int fd) {
    if (!IsTerminalAlias(st))
        return st.st_rdev;
    if (fd >= 0)
        return TerminalOf(fd);
    const int opened = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0)
        return 0;
    const dev_t dev = TerminalOf(opened);
    close(opened);
    return dev;
}

} // namespace

bool IsSameFile(const std::string& path, int fd) {
    struct stat a {
    }, b{};
    if (stat(path.c_str(), &a) != 0 || fstat(fd, &b) != 0)
        return false;
    if (a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        return true;
    // /dev/tty and the terminal it stands for, either way round.
    if (!S_ISCHR(a.st_mode) || !S_ISCHR(b.st_mode))
        return false;
    if (!IsTerminalAlias(a) && !IsTerminalAlias(b))
        return false;
    const dev_t mine = DeviceWrittenTo(a, path, -1);
    return mine != 0 && mine == DeviceWrittenTo(b, "", fd);
}

bool IsNullDevice(const std::string& path) {
    struct stat a {
    }, b{};
    return stat(path.c_str(), &a) == 0 && stat("/dev/null", &b) == 0 && S_ISCHR(a.st_mode) &&
           a.st_rdev == b.st_rdev;
}
