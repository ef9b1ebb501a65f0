#include "IniFile.h"

#include "FileWrite.h"
#include "TextFormat.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

constexpr std::size_t MaxValueLength = 2047;
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// ---- the text of the file, scanned line by line in place

// One line of the content: its text [Begin, TextEnd) and its line end [TextEnd, End), which
// is "\r\n", "\n", "\r", or nothing for a last line without one.
struct TLineSpan {
    std::size_t Begin;
    std::size_t TextEnd;
    std::size_t End;
};

std::size_t FirstLineBegin(std::string_view content) {
    return content.starts_with(ByteOrderMark) ? ByteOrderMark.size() : 0;
}

TLineSpan LineAt(std::string_view content, std::size_t begin) {
    const std::size_t brk = content.find_first_of("\r\n", begin);
    if (brk == std::string_view::npos)
        return {begin, content.size(), content.size()};
    const bool crlf = content[brk] == '\r' && brk + 1 < content.size() && content[brk + 1] == '\n';
    return {begin, brk, brk + (crlf ? 2 : 1)};
}

// Calls visit(line) for each line until it returns false.
template <class Visit> void ForEachLine(std::string_view content, Visit visit) {
    for (std::size_t pos = FirstLineBegin(content); pos < content.size();) {
        const TLineSpan line = LineAt(content, pos);
        if (!visit(line))
            return;
        pos = line.End;
    }
}

std::string_view TextOf(std::string_view content, const TLineSpan& line) {
    return content.substr(line.Begin, line.TextEnd - line.Begin);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// The section name of a header line "[name]".
std::optional<std::string_view> SectionName(std::string_view text) {
    const std::string_view t = Trim(text);
    if (t.empty() || t[0] != '[')
        return std::nullopt;
    const std::size_t close = t.find(']');
    return Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
}

struct TKeyLine {
    std::string_view Key;
    std::string_view Value;
};

std::optional<TKeyLine> KeyLine(std::string_view text) {
    const std::string_view t = Trim(text);
    if (t.empty() || t[0] == ';' || t[0] == '[')
        return std::nullopt;
    const std::size_t eq = t.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    std::string_view value = Trim(t.substr(eq + 1));
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    return TKeyLine{Trim(t.substr(0, eq)), value};
}

// Where a key stands in the first section of its name: the key's line, if it is there, and
// the place after the section's last line that is not blank, where a new key goes.
struct TKeyPlace {
    std::optional<TLineSpan> Key;
    TLineSpan LastFilled; // the header when the section has no other line that is not blank
};

std::optional<TKeyPlace> FindKey(std::string_view content, std::string_view section,
                                 std::string_view key) {
    std::optional<TKeyPlace> place;
    ForEachLine(content, [&](const TLineSpan& line) {
        const std::string_view text = TextOf(content, line);
        if (const auto name = SectionName(text)) {
            if (place)
                return false; // the next section ends the first one of the name
            if (SameName(*name, section))
                place = TKeyPlace{std::nullopt, line};
            return true;
        }
        if (!place)
            return true;
        if (!Trim(text).empty())
            place->LastFilled = line;
        if (const auto kv = KeyLine(text); kv && !place->Key && SameName(kv->Key, key))
            place->Key = line;
        return true;
    });
    return place;
}

// The file's own line end, for lines that are added: that of its first line, else "\n".
std::string LineEndOf(std::string_view content) {
    std::string end = "\n";
    ForEachLine(content, [&](const TLineSpan& line) {
        if (line.End > line.TextEnd)
            end = std::string(content.substr(line.TextEnd, line.End - line.TextEnd));
        return false;
    });
    return end;
}

// Line breaks in a value are written as blanks: a value never adds a line.
std::string OneLine(std::string value) {
    for (char& c : value)
        if (c == '\r' || c == '\n')
            c = ' ';
    return value;
}

// The content with [at, to) replaced by the text, built in one string of its final size.
std::string Spliced(const std::string& content, std::size_t at, std::size_t to,
                    const std::string& text) {
    std::string out;
    out.reserve(content.size() - (to - at) + text.size());
    out.append(content, 0, at).append(text).append(content, to);
    return out;
}

// The content with the key set to the value: its line replaced in place (left as it is when
// it already reads as the value), or the key added
// after the last line of its section that is not blank, or the section added at the end.
// What is added goes after a line end: a last line without one is given one.
std::string WithKey(const std::string& content, const std::string& section, const std::string& key,
                    const std::string& value) {
    const std::string keyLine = key + "=" + OneLine(value);
    const std::string eol = LineEndOf(content);
    const std::optional<TKeyPlace> place = FindKey(content, section, key);
    if (place && place->Key) {
        // A value that reads back as it stands keeps its line byte for byte (quotes, blanks
        // and a tail past the longest value a read gives included).
        const std::string_view stored = KeyLine(TextOf(content, *place->Key))->Value;
        if (stored.substr(0, MaxValueLength) == value)
            return content;
        return Spliced(content, place->Key->Begin, place->Key->TextEnd, keyLine);
    }
    if (place) {
        const TLineSpan& last = place->LastFilled;
        const std::string before = last.End > last.TextEnd ? "" : eol;
        return Spliced(content, last.End, last.End, before + keyLine + eol);
    }
    const bool ended = content.size() == FirstLineBegin(content) || content.back() == '\n' ||
                       content.back() == '\r';
    return Spliced(content, content.size(), content.size(),
                   (ended ? "" : eol) + "[" + section + "]" + eol + keyLine + eol);
}

std::optional<std::string> ValueIn(std::string_view content, const std::string& section,
                                   const std::string& key) {
    const std::optional<TKeyPlace> place = FindKey(content, section, key);
    if (!place || !place->Key)
        return std::nullopt;
    const std::string_view value = KeyLine(TextOf(content, *place->Key))->Value;
    return std::string(value.substr(0, MaxValueLength));
}

// ---- the file

// The rest of the open file, read to its end; none when a read fails.
std::optional<std::string> ReadAll(int fd, off_t sizeHint) {
    std::optional<std::string> content(std::in_place);
    content->reserve(std::size_t(sizeHint));
    char buffer[65536];
    for (ssize_t n;;) {
        n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return content;
        content->append(buffer, std::size_t(n));
    }
}

// The whole content of a regular file, read once; none when it is missing, is no regular
// file or cannot be read. A FIFO in its place is never waited on.
std::optional<std::string> ReadFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<std::string> content;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        content = ReadAll(fd, st.st_size);
    close(fd);
    return content;
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The prefix of the temporary files of the settings file at target.
std::string TempPrefix(const std::string& target) {
    std::string prefix = ".";
    return prefix.append(NameOf(target)).append(".new-");
}

// The owner and group that new files and folders of root's get in a folder of another user's
// (root running with a user's environment, as through sudo -E): the folder's, so that root
// never leaves the user a file or folder the user cannot write. None for any other user.
struct TNewOwner {
    uid_t Owner = uid_t(-1);
    gid_t Group = gid_t(-1);
};

TNewOwner NewOwnerIn(const std::string& folder) {
    struct stat st {};
    if (geteuid() != 0 || stat(folder.c_str(), &st) != 0 || st.st_uid == 0)
        return {};
    return {st.st_uid, st.st_gid};
}

// How long an update waits for the lock while another process holds it, and the longest
// pause between two tries. Whoever holds the lock, a close is never held up for longer.
struct TLockWait {
    std::chrono::milliseconds Longest;
    std::chrono::milliseconds LongestPause;
};
constexpr TLockWait UpdateLockWait{std::chrono::seconds(3), std::chrono::milliseconds(10)};

enum class TLockTry { Got, Busy, NoLocks };

// One try for an exclusive lock, without waiting: flock, or where it is refused (NFS takes an
// exclusive lock only on a file open for writing, through POSIX locks) a POSIX lock. NoLocks
// where the file system takes neither.
TLockTry TryLock(int fd) {
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return TLockTry::Got;
        if (errno == EWOULDBLOCK)
            return TLockTry::Busy;
        if (errno != EINTR)
            break;
    }
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    for (;;) {
        if (fcntl(fd, F_SETLK, &whole) == 0)
            return TLockTry::Got;
        if (errno == EACCES || errno == EAGAIN)
            return TLockTry::Busy;
        if (errno != EINTR)
            return TLockTry::NoLocks;
    }
}

using LockClock = std::chrono::steady_clock;

// Tries for the lock until it is got or the deadline is past, pausing between tries (a short
// pause first, then longer ones up to the longest); Busy when another still holds it. One try
// is made whatever the deadline.
TLockTry LockUntil(int fd, LockClock::time_point deadline, const TLockWait& wait) {
    std::chrono::milliseconds pause(1);
    for (;;) {
        const TLockTry got = TryLock(fd);
        const LockClock::time_point now = LockClock::now();
        if (got != TLockTry::Busy || now >= deadline)
            return got;
        std::this_thread::sleep_for(std::min<LockClock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, wait.LongestPause);
    }
}

std::string LockPathOf(const std::string& target) {
    std::string lockPath = DirectoryOf(target);
    return lockPath.append("/.").append(NameOf(target)).append(".lock");
}

// Whether the folder entry at path (not followed, if a link) is the open file.
bool IsEntryOf(const std::string& path, int fd) {
    struct stat a {
    }, b{};
    return lstat(path.c_str(), &a) == 0 && fstat(fd, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// Whether the open lock file is one that earlier versions left open to other users, which
// the process may replace: its own, which root in another user's folder gives to that user.
bool IsOpenLockFileOfOurs(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) != 0;
}

// Makes the open lock file private where it cannot be replaced (the folder takes no new
// file): root gives its own in another user's folder to that user first, and leaves it as it
// is where it cannot, so that the user can still open it.
void MakePrivate(int fd, const TNewOwner& inFolder) {
    if (inFolder.Owner != uid_t(-1) && fchown(fd, inFolder.Owner, inFolder.Group) != 0)
        return;
    (void)!fchmod(fd, 0600);
}

// The lock on a lock file, or where it is none, Fd -1.
struct TLockOn {
    int Fd = -1;
    TLockTry State = TLockTry::NoLocks;
};

// A new private lock file (0600, given to the folder's owner where root makes it in another
// user's folder), made under a temporary name beside the lock file, locked, and renamed over
// it: another user who opened the old one while it was open to everyone holds that file, no
// longer the lock file. Fd -1 where it could not be put in place.
TLockOn FreshLockFile(const std::string& lockPath, const TNewOwner& inFolder) {
    std::string temp = lockPath + "-XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return {};
    const TLockTry state = TryLock(fd);
    const bool ok =
        state != TLockTry::Busy && fchmod(fd, 0600) == 0 &&
        (inFolder.Owner == uid_t(-1) || fchown(fd, inFolder.Owner, inFolder.Group) == 0) &&
        rename(temp.c_str(), lockPath.c_str()) == 0;
    if (ok)
        return {fd, state};
    unlink(temp.c_str());
    close(fd);
    return {};
}

// The lock file beside the settings file, which outlives the renames: made when missing,
// private to its owner (another user who could open it could hold every update up), given
// to the folder's owner where root makes it in another user's folder; or opened as it is, for
// reading only where it may not be written (one that a run as root left behind), which serves
// a lock as well. -1 where it cannot be opened.
int OpenLockFile(const std::string& lockPath, const TNewOwner& owner) {
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        (void)!fchmod(fd, 0600); // whatever the umask: its owner may open it to lock it
        if (owner.Owner != uid_t(-1))
            (void)!fchown(fd, owner.Owner, owner.Group);
        return fd;
    }
    for (const int mode : {O_RDWR, O_RDONLY})
        if (fd < 0)
            fd = open(lockPath.c_str(), mode | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    return fd;
}

// The lock on the lock file beside the settings file, got before the deadline. A lock got on
// a file that is no longer the one at the lock file's name (another update replaced it
// meanwhile) is let go and the name opened again, so that all updates lock the same file. One
// that is open to other users and ours is replaced by a fresh private one, locked: under its
// lock, so that two updates never replace it at once; or, where another process has held it
// for the whole wait, without (no update holds it that long, but another user could). Fd -1
// where the lock file cannot be opened.
TLockOn LockBeside(const std::string& target, LockClock::time_point deadline) {
    const std::string lockPath = LockPathOf(target);
    const TNewOwner owner = NewOwnerIn(DirectoryOf(target));
    for (;;) {
        TLockOn lock{OpenLockFile(lockPath, owner)};
        if (lock.Fd < 0)
            return lock;
        lock.State = LockUntil(lock.Fd, deadline, UpdateLockWait);
        const bool current = IsEntryOf(lockPath, lock.Fd);
        if (current && IsOpenLockFileOfOurs(lock.Fd)) {
            if (const TLockOn fresh = FreshLockFile(lockPath, owner); fresh.Fd >= 0) {
                close(lock.Fd); // lets those that wait on the old file find it replaced
                lock = fresh;
            } else {
                MakePrivate(lock.Fd, owner);
            }
        }
        if (lock.State == TLockTry::Busy || lock.State == TLockTry::NoLocks ||
            IsEntryOf(lockPath, lock.Fd))
            return lock;
        close(lock.Fd);
        if (LockClock::now() >= deadline)
            return {-1, TLockTry::Busy};
    }
}

// The settings file itself, opened to lock it, once it is known to be a regular file.
int RegularFileForLock(const std::string& target) {
    int fd = -1;
    for (const int mode : {O_RDWR, O_RDONLY})
        if (fd < 0)
            fd = open(target.c_str(), mode | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        return -1;
    }
    return fd;
}

// An exclusive advisory lock held for one update, taken on the lock file beside the settings
// file. Where the folder takes no new file and has no lock file, the settings file itself is
// locked; it can then only be written in place, so that lock holds for the next writer too.
// No lock where neither can be opened; the update then fails anyway. Every wait for the lock
// is bounded: a lock that another process holds for longer is Busy, and the update fails.
struct TUpdateLock {
    int Fd = -1;
    bool Beside = false; // on the lock file, so that the temporary files are ours to tidy
    // NoLocks where the file system takes no lock (the update goes on alone) or nothing
    // could be opened.
    TLockTry State = TLockTry::NoLocks;
    TUpdateLock(const TUpdateLock&) = delete;
    TUpdateLock& operator=(const TUpdateLock&) = delete;
    explicit TUpdateLock(const std::string& target) {
        const LockClock::time_point deadline = LockClock::now() + UpdateLockWait.Longest;
        const TLockOn beside = LockBeside(target, deadline);
        Fd = beside.Fd;
        Beside = Fd >= 0;
        State = beside.State;
        if (Beside || State == TLockTry::Busy)
            return;
        Fd = RegularFileForLock(target);
        if (Fd >= 0)
            State = LockUntil(Fd, deadline, UpdateLockWait);
    }
    ~TUpdateLock() {
        if (Fd >= 0)
            close(Fd); // closing releases the lock
    }
};

// Removes the temporary files an earlier update left behind when it was stopped half way:
// those of this settings file and of its lock file, and those named as earlier versions of
// the program named them.
void RemoveStaleTempFiles(const std::string& target) {
    const std::string folder = DirectoryOf(target);
    const std::string prefix = TempPrefix(target);
    const std::string lockPrefix = NameOf(LockPathOf(target)) + "-"; // a fresh lock file's
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const std::string rest = name.starts_with(prefix)       ? name.substr(prefix.size())
                                 : name.starts_with(lockPrefix) ? name.substr(lockPrefix.size())
                                 : name.starts_with(".lumitra-ini-") ? name.substr(13)
                                                                     : std::string();
        // Only a regular file of this user's: never another user's, nor anything else.
        struct stat st {};
        const std::string path = folder + "/" + name;
        if (rest.size() == 6 && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == geteuid())
            unlink(path.c_str());
    }
    closedir(dir);
}

// Reserves the room for a file of the size without changing what it holds or its length, so
// that a full disk fails before any byte of the old text is touched. A file system that cannot
// reserve room (NFSv3, FUSE) is written without. False when the file may not grow that far.
bool ReserveRoom(int fd, off_t size) {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        rlim_t(size) > limit.rlim_cur)
        return false;
    if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0)
        return true;
    return errno == EOPNOTSUPP || errno == ENOSYS;
}

// Writes the whole content over the existing regular file from its start, cuts it to the new
// length and syncs it. The room for a longer text is reserved first; at worst a power cut half
// way leaves the beginning of the new text before the rest of the old, lines that still read.
// Only the file that was read is written: not one put in its place since, nor one behind a
// link.
bool WriteInPlace(const std::string& target, const struct stat& read, const std::string& content) {
    const int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const off_t size = off_t(content.size());
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == read.st_dev &&
              st.st_ino == read.st_ino && (size <= st.st_size || ReserveRoom(fd, size)) &&
              WriteAll(fd, content) && ftruncate(fd, size) == 0 && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    return ok;
}

// The file an update writes. In a folder of the process's own user, the file the path names
// through symbolic links, or the one that a link to nothing names. In a folder of another
// user's (root with a user's environment, as through sudo without -H) a link in it is that
// user's to point anywhere, a file of root's included: it is never followed, and the update
// fails. None then; the rest of the update opens nothing through a link either, so a link
// put there afterwards is replaced by the rename, never followed.
std::optional<std::string> UpdateTarget(const std::string& path) {
    const std::optional<std::string> folder = SafelyResolvedPath(DirectoryOf(path));
    if (!folder)
        return std::nullopt;
    std::string inFolder = *folder;
    if (!inFolder.ends_with('/'))
        inFolder += '/';
    inFolder.append(NameOf(path));
    struct stat st {};
    if (stat(folder->c_str(), &st) == 0 && st.st_uid != geteuid()) {
        if (lstat(inFolder.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return std::nullopt;
        return inFolder;
    }
    // A link to nothing yet gives the file it names, which is made.
    return SafelyResolvedPath(inFolder);
}

// The settings file as an update finds it: missing, or a regular file with its status and
// content.
struct TOldFile {
    bool Exists = false;
    struct stat Status {};
    std::string Content;
};

// None where the file may not be replaced: it cannot be examined or read, it is no regular
// file (a link is not followed), or it has no write permission bit at all, which means it
// was made read-only on purpose, and it is never written by any user.
std::optional<TOldFile> OldFileAt(const std::string& target) {
    TOldFile old;
    if (lstat(target.c_str(), &old.Status) != 0)
        return errno == ENOENT ? std::optional<TOldFile>(old) : std::nullopt;
    if (!S_ISREG(old.Status.st_mode) || (old.Status.st_mode & 0222) == 0)
        return std::nullopt;
    const int fd = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> content;
    if (fstat(fd, &old.Status) == 0 && S_ISREG(old.Status.st_mode) &&
        (old.Status.st_mode & 0222) != 0)
        content = ReadAll(fd, old.Status.st_size);
    close(fd);
    if (!content)
        return std::nullopt;
    old.Exists = true;
    old.Content = std::move(*content);
    return old;
}

} // namespace

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
    const std::optional<std::string> content = ReadFile(path_);
    if (!content)
        return def;
    return ValueIn(*content, section, key).value_or(def);
}

std::vector<std::string> TIniFile::ReadStrings(const std::string& section,
                                               const std::vector<TIniValue>& keys) const {
    std::vector<std::string> names;
    for (const TIniValue& k : keys)
        names.push_back(k.Key);
    const std::vector<std::optional<std::string>> found = ReadValues(section, names);
    std::vector<std::string> values;
    for (std::size_t i = 0; i < keys.size(); ++i)
        values.push_back(found[i].value_or(keys[i].Value));
    return values;
}

std::vector<std::optional<std::string>>
TIniFile::ReadValues(const std::string& section, const std::vector<std::string>& keys) const {
    const std::optional<std::string> content = ReadFile(path_);
    std::vector<std::optional<std::string>> values;
    for (const std::string& key : keys)
        values.push_back(content ? ValueIn(*content, section, key) : std::nullopt);
    return values;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    WriteStrings(section, {{key, value}});
}

void TIniFile::WriteStrings(const std::string& section, const std::vector<TIniValue>& values) {
    const EIniFileException failure(Format("Unable to write to %s", path_));
    const std::optional<std::string> resolved = UpdateTarget(path_);
    if (!resolved)
        throw failure;
    const std::string& target = *resolved;
    const TUpdateLock lock(target);
    if (lock.State == TLockTry::Busy)
        throw failure; // another process holds the lock: the file is left as it is
    std::optional<TOldFile> old = OldFileAt(target);
    if (!old)
        throw failure;
    std::string content = std::move(old->Content);
    for (const TIniValue& v : values)
        content = WithKey(content, section, v.Key, v.Value);
    if (lock.Beside && lock.State == TLockTry::Got)
        RemoveStaleTempFiles(target);
    const bool exists = old->Exists;
    const struct stat& st = old->Status;
    const mode_t mode = exists ? st.st_mode & 07777 : NewFileMode();
    const TNewOwner inFolder = NewOwnerIn(DirectoryOf(target));
    const uid_t owner = exists ? st.st_uid : inFolder.Owner;
    const gid_t group = exists ? st.st_gid : inFolder.Group;
    switch (ReplaceFileResult(target, content, mode, TempPrefix(target), owner, group)) {
    case TReplaceResult::Done:
        return;
    case TReplaceResult::NoNewFile:
        // The folder takes no new file: the file itself, where it may be written.
        if (exists && WriteInPlace(target, st, content))
            return;
        throw failure;
    case TReplaceResult::Failed:
        throw failure; // the old file is whole
    }
}
