#include "platform/FileWrite.h"

#include "FileAccessCases.h"
#include "PseudoTerminal.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class FileWrite : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("lumitra-filewrite-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Path(const char* name) const { return (dir / name).string(); }

    // The names in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

std::string Content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Whether the write raises; what it raises must be "Unable to write to <path>: <reason>", the
// reason the system's text for the error.
bool RaisesUnableToWrite(const std::string& path, const std::string& bytes, int error) {
    try {
        WriteWholeFile(path, bytes);
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Unable to write to " + path + ": " + std::strerror(error));
        return true;
    }
    return false;
}

TEST_F(FileWrite, NewFileGetsTheUmasksMode) {
    WriteWholeFile(Path("a.png"), "new");
    EXPECT_EQ(Content(Path("a.png")), "new");
    EXPECT_EQ(ModeOf(Path("a.png")), NewFileMode());
    EXPECT_EQ(Names(), std::vector<std::string>{"a.png"});
}

TEST_F(FileWrite, ExistingFileIsReplacedWholeAndKeepsItsMode) {
    std::ofstream(Path("a.png")) << "an older and much longer content";
    ASSERT_EQ(chmod(Path("a.png").c_str(), 0640), 0);
    WriteWholeFile(Path("a.png"), "new");
    EXPECT_EQ(Content(Path("a.png")), "new");
    EXPECT_EQ(ModeOf(Path("a.png")), 0640u);
    EXPECT_EQ(Names(), std::vector<std::string>{"a.png"});
}

// A link stays a link: the file it names is replaced, or made when it names nothing yet.
TEST_F(FileWrite, SymbolicLinksAreFollowed) {
    std::ofstream(Path("target.png")) << "old";
    fs::create_symlink("target.png", dir / "link.png");
    WriteWholeFile(Path("link.png"), "through the link");
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    EXPECT_EQ(Content(Path("target.png")), "through the link");

    fs::create_symlink("later.png", dir / "dangling.png");
    WriteWholeFile(Path("dangling.png"), "made");
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.png"));
    EXPECT_EQ(Content(Path("later.png")), "made");
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"dangling.png", "later.png", "link.png", "target.png"}));
}

// What cannot be written is the error, and nothing is left behind.
TEST_F(FileWrite, FailuresLeaveNothing) {
    fs::create_directory(dir / "folder");
    EXPECT_TRUE(RaisesUnableToWrite(Path("folder"), "x", EISDIR));
    EXPECT_TRUE(RaisesUnableToWrite(Path("missing/a.png"), "x", ENOENT));
    EXPECT_EQ(Names(), std::vector<std::string>{"folder"});
}

// A file without write permission is refused, unless the user may write anything (root),
// as for any other program that replaces a file.
TEST_F(FileWrite, ReadOnlyFile) {
    std::ofstream(Path("a.png")) << "kept";
    ASSERT_EQ(chmod(Path("a.png").c_str(), 0444), 0);
    if (geteuid() != 0) {
        EXPECT_TRUE(RaisesUnableToWrite(Path("a.png"), "x", EACCES));
        EXPECT_EQ(Content(Path("a.png")), "kept");
    } else {
        WriteWholeFile(Path("a.png"), "x");
        EXPECT_EQ(Content(Path("a.png")), "x");
        EXPECT_EQ(ModeOf(Path("a.png")), 0444u);
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"a.png"});
}

TEST_F(FileWrite, SameFileAndNullDevice) {
    std::ofstream(Path("a.txt")) << "";
    const int fd = open(Path("a.txt").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(IsSameFile(Path("a.txt"), fd));
    EXPECT_TRUE(IsSameFile("/proc/self/fd/" + std::to_string(fd), fd));
    EXPECT_FALSE(IsSameFile("/dev/null", fd));
    EXPECT_FALSE(IsSameFile(Path("missing"), fd));
    close(fd);
    EXPECT_TRUE(IsNullDevice("/dev/null"));
    EXPECT_FALSE(IsNullDevice("/dev/zero"));
    EXPECT_FALSE(IsNullDevice(Path("a.txt")));
}

// /dev/tty is the same file as the controlling terminal it stands for, whichever of the two
// the path names and the descriptor is open on; not as another terminal, nor as the master
// end of its own. Checked in a child that takes a pseudo-terminal as its controlling one.
TEST_F(FileWrite, ControllingTerminalIsTheSameFileAsDevTty) {
    std::string why;
    TPseudoTerminal terminal = OpenPseudoTerminal(why);
    TPseudoTerminal other = OpenPseudoTerminal(why);
    if (terminal.Master < 0 || other.Master < 0)
        GTEST_SKIP() << "no pseudo-terminal can be made here: " << why;
    std::ofstream(Path("a.txt")) << "";
    const int file = open(Path("a.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    ASSERT_EQ(symlink("/dev/tty", Path("tty.png").c_str()), 0);
    constexpr int Alias = -2; // a descriptor the child opens on /dev/tty
    const struct {
        std::string Path;
        int Fd;
        bool Same;
    } cases[] = {
        {"/dev/tty", terminal.Slave, true},
        {Path("tty.png"), terminal.Slave, true},
        {terminal.Name, Alias, true},
        {"/dev/tty", Alias, true},
        {terminal.Name, terminal.Slave, true},
        {"/dev/tty", other.Slave, false},
        {other.Name, Alias, false},
        {"/dev/tty", terminal.Master, false},
        {"/dev/tty", file, false},
        {Path("a.txt"), Alias, false},
        {"/dev/null", Alias, false},
    };
    int results[2];
    ASSERT_EQ(pipe2(results, O_CLOEXEC), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        int alias = -1;
        if (!TakeAsControllingTerminal(terminal) ||
            (alias = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC)) < 0) {
            const std::string reason = std::string("!") + std::strerror(errno);
            (void)!write(results[1], reason.data(), reason.size());
            _exit(1);
        }
        for (const auto& c : cases)
            (void)!write(results[1], IsSameFile(c.Path, c.Fd == Alias ? alias : c.Fd) ? "1" : "0",
                         1);
        _exit(0);
    }
    ASSERT_GT(pid, 0) << "fork: " << std::strerror(errno);
    close(results[1]);
    std::string arrived;
    const int status = ReadUntilEnded(terminal, pid, "the child comparing files", arrived);
    char got[64] = {};
    const ssize_t n = read(results[0], got, sizeof got - 1);
    close(results[0]);
    close(file);
    if (status == 1 && got[0] == '!')
        GTEST_SKIP() << "the pseudo-terminal cannot be made a controlling terminal here: "
                     << got + 1;
    ASSERT_EQ(status, 0);
    ASSERT_EQ(n, ssize_t(std::size(cases))) << got;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const int fd = cases[i].Fd;
        EXPECT_EQ(got[i] == '1', cases[i].Same) << cases[i].Path << " and the descriptor open on "
                                                << (fd == Alias             ? "/dev/tty"
                                                    : fd == terminal.Slave  ? terminal.Name
                                                    : fd == other.Slave     ? other.Name
                                                    : fd == terminal.Master ? "the master end"
                                                                            : "a.txt");
    }
    ClosePseudoTerminal(terminal);
    ClosePseudoTerminal(other);
}

// Folders made on the way are the user's own; root making them in another user's folder
// gives them to that user.
TEST_F(FileWrite, MakeFolders) {
    const std::string deep = Path("a/b/c");
    EXPECT_TRUE(MakeFolders(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_EQ(fs::status(deep).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(MakeFolders(deep)); // already there
    std::ofstream(Path("file")) << "";
    EXPECT_FALSE(MakeFolders(Path("file/x")));
    if (geteuid() == 0) {
        fs::create_directory(dir / "user");
        ASSERT_EQ(chown(Path("user").c_str(), 65534, 65534), 0);
        EXPECT_TRUE(MakeFolders(Path("user/.config/Lumitra")));
        struct stat st {};
        ASSERT_EQ(stat(Path("user/.config/Lumitra").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        ASSERT_EQ(stat(Path("user/.config").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
    }
}

// A path is walked name by name without links: the process's own links (and root's) are
// followed, from the folder they stand in; what does not exist yet stands as written; a loop
// of links, or a link of another user's (root only, to make one), gives none.
TEST_F(FileWrite, SafelyResolvedPath) {
    const std::string real = fs::canonical(dir).string();
    fs::create_directory(dir / "real");
    std::ofstream(Path("real/f")) << "";
    fs::create_symlink(real + "/real", dir / "abs");
    fs::create_symlink("real", dir / "rel");
    fs::create_symlink("real/new", dir / "dangling");
    fs::create_symlink("loop2", dir / "loop1");
    fs::create_symlink("loop1", dir / "loop2");
    fs::create_symlink("real", dir / "others");
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(lchown(Path("others").c_str(), 65534, 65534), 0);
    }
    struct Case {
        std::string Path;
        std::optional<std::string> Walked;
    } cases[] = {
        {real + "/abs/f", real + "/real/f"},
        {real + "//rel/./f", real + "/real/f"},
        {real + "/rel/../real/f", real + "/real/f"}, // ".." after the link's target
        {real + "/dangling", real + "/real/new"},
        {real + "/real/missing/x/../y", real + "/real/missing/x/../y"},
        {real + "/loop1/f", std::nullopt},
        {real + "/others/f", root ? std::nullopt : std::optional<std::string>(real + "/real/f")},
        {"/", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafelyResolvedPath(c.Path), c.Walked) << c.Path;
}

// ---- what a killed or refused write leaves, and the access rules a replacement keeps

// A call that the kernel refuses in a child process with the error, as a kernel or file system
// that lacks what it does: every call of the number, or where Flags is not 0 those whose
// argument of that index holds one of them.
struct TRefusal {
    int Call;
    unsigned Argument;
    unsigned Flags;
    int Error;
};

// No unnamed temporary files, as on a file system without O_TMPFILE.
const TRefusal kNoUnnamedFiles{__NR_openat, 2, unsigned(O_TMPFILE & ~O_DIRECTORY), EOPNOTSUPP};

void Refuse(const std::vector<TRefusal>& refusals) {
    std::vector<sock_filter> filter;
    for (const TRefusal& r : refusals) {
        filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
        filter.push_back(
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unsigned(r.Call), 0, __u8(r.Flags ? 3 : 1)));
        if (r.Flags) {
            const unsigned argument = offsetof(seccomp_data, args) + r.Argument * sizeof(__u64);
            filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument));
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, r.Flags, 0, 1));
        }
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | unsigned(r.Error)));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        _exit(99);
}

// How a child process that writes runs: the calls refused to it, its file size limit.
struct TChildRun {
    std::vector<TRefusal> Refusals;
    rlim_t FileSizeLimit = RLIM_INFINITY;
};

// Writes the bytes to the path in a child process run so. How it ended: "" written, what the
// write raised, or "killed by SIG<name>".
std::string WriteInChild(const TChildRun& run, const std::string& path, const std::string& bytes) {
    int out[2];
    if (pipe(out) != 0)
        return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        prctl(PR_SET_DUMPABLE, 0); // a kill at the file size limit leaves no core
        signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{run.FileSizeLimit, run.FileSizeLimit};
        if (run.FileSizeLimit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(98);
        Refuse(run.Refusals);
        std::string what;
        try {
            WriteWholeFile(path, bytes);
        } catch (const std::exception& e) {
            what = e.what();
        }
        (void)!write(out[1], what.data(), what.size());
        _exit(0);
    }
    close(out[1]);
    std::string what;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;)
        if (n > 0)
            what.append(buffer, std::size_t(n));
        else if (errno != EINTR)
            break;
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        return "killed by SIG" + std::string(sigabbrev_np(WTERMSIG(status)));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child exited with " + std::to_string(WEXITSTATUS(status));
    return what;
}

// The two kinds of temporary file a replacement writes: unnamed where the file system makes
// such files (as this one does), named where it does not.
struct TTempKind {
    const char* What;
    std::vector<TRefusal> Refusals;
};

const TTempKind kTempKinds[] = {
    {"unnamed temporary file", {}},
    {"named temporary file", {kNoUnnamedFiles}},
};

// Whether the name is one of a temporary file of the writers: the prefix and six characters.
bool IsTempName(const std::string& name) {
    return name.size() == 15 && name.starts_with(".lumitra-");
}

// A write killed half way (here by the kernel at the file size limit, as a kill -9 would)
// leaves the old file as it was and, where the temporary file has no name yet, nothing else.
// A named temporary file that it left is removed by the next write into the folder.
TEST_F(FileWrite, KilledWriteLeavesNothingBehind) {
    // A large chart, written long after the limit.
    const std::string big = "\x89PNG\r\n\x1a\n" + std::string(4 << 20, 'x');
    for (const TTempKind& kind : kTempKinds) {
        SCOPED_TRACE(kind.What);
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(Path("chart.png")) << "old";
        EXPECT_EQ(WriteInChild({kind.Refusals, 1 << 20}, Path("chart.png"), big),
                  "killed by SIGXFSZ");
        EXPECT_EQ(Content(Path("chart.png")), "old");
        std::vector<std::string> left = Names();
        if (!kind.Refusals.empty()) {
            // The named file was left, as the fallback does; the next write removes it.
            ASSERT_EQ(left.size(), 2u) << "left: " << ::testing::PrintToString(left);
            EXPECT_TRUE(IsTempName(left[0])) << left[0];
            WriteWholeFile(Path("other.png"), "next");
            left = Names();
            left.erase(std::find(left.begin(), left.end(), "other.png"));
        }
        EXPECT_EQ(left, std::vector<std::string>{"chart.png"});
    }
}

// Holds a file locked (flock) in another process until Release, as a live writer holds its
// temporary file.
struct TLockHolder {
    pid_t Pid = -1;
    int Release = -1; // closing it lets the process end
};

TLockHolder HoldLocked(const std::string& path) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        close(release[1]);
        const int fd = open(path.c_str(), O_RDONLY);
        const char locked = fd >= 0 && flock(fd, LOCK_EX) == 0 ? '1' : '0';
        (void)!write(ready[1], &locked, 1);
        char c;
        (void)!read(release[0], &c, 1); // returns when the test closes its end
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char locked = '0';
    (void)!read(ready[0], &locked, 1);
    close(ready[0]);
    EXPECT_EQ(locked, '1') << "the holder could not lock " << path;
    return {pid, release[1]};
}

void Release(const TLockHolder& holder) {
    close(holder.Release);
    waitpid(holder.Pid, nullptr, 0);
}

// What a write removes from the folder before it writes: the temporary files, named from the
// prefix and six characters, that are the user's regular files, that begin as a picture or a
// chart does and that no live writer holds locked. Anything else of a name near theirs stays,
// the user's own files of such a name among them, and so does the target, whatever its name.
TEST_F(FileWrite, NextWriteRemovesOnlyLeftovers) {
    enum TKind { File, Folder, Link, OtherUsers, Notes, Empty };
    struct TCase {
        const char* Name;
        TKind Kind;
        bool Removed;
    };
    const TCase cases[] = {
        {".lumitra-Ab3dE9", File, true},        {".lumitra-Ab3dE", File, false},
        {".lumitra-Ab3dE9x", File, false},      {"lumitra-Ab3dE9", File, false},
        {".lumitra-folder", Folder, false},     {".lumitra-linkto", Link, false},
        {".lumitra-nobody", OtherUsers, false}, {".lumitra-Locked", File, false},
        {".lumitra-backup", Notes, false},      {".lumitra-2024Q1", Empty, false},
        {".lumitra-svgSVG", File, true},
    };
    const auto contentOf = [](const TCase& c) -> std::string {
        if (c.Kind == Notes)
            return "my own notes";
        if (c.Kind == Empty)
            return "";
        return std::string(c.Name).ends_with("SVG") ? "<?xml version=\"1.0\"?><svg" // half a chart
                                                    : "\x89PNG\r\n\x1a\nhalf a picture";
    };
    std::ofstream(Path("linked")) << "the link's target";
    std::vector<std::string> kept = {"chart.png", "linked"};
    for (const TCase& c : cases) {
        if (c.Kind == OtherUsers && geteuid() != 0)
            continue; // only root can make a file of another user's
        if (c.Kind == Folder)
            fs::create_directory(dir / c.Name);
        else if (c.Kind == Link)
            fs::create_symlink("linked", dir / c.Name);
        else
            std::ofstream(Path(c.Name)) << contentOf(c);
        if (c.Kind == OtherUsers) {
            ASSERT_EQ(chown(Path(c.Name).c_str(), 65534, 65534), 0);
        }
        if (!c.Removed)
            kept.push_back(c.Name);
    }
    std::sort(kept.begin(), kept.end());
    const TLockHolder holder = HoldLocked(Path(".lumitra-Locked"));
    WriteWholeFile(Path("chart.png"), "new");
    EXPECT_EQ(Names(), kept);
    // Once its writer is gone, the locked one is a leftover too.
    Release(holder);
    WriteWholeFile(Path("chart.png"), "newer");
    kept.erase(std::find(kept.begin(), kept.end(), ".lumitra-Locked"));
    EXPECT_EQ(Names(), kept);
    EXPECT_EQ(Content(Path("chart.png")), "newer");
    // A target named as a temporary file is never taken for a leftover: a write that fails
    // leaves it as it was.
    const std::string picture = "\x89PNG\r\n\x1a\nmy picture";
    std::ofstream(Path(".lumitra-Pic123")) << picture;
    const std::string larger = picture + std::string(1 << 20, 'x');
    EXPECT_EQ(WriteInChild({{}, 1 << 10}, Path(".lumitra-Pic123"), larger), "killed by SIGXFSZ");
    EXPECT_EQ(Content(Path(".lumitra-Pic123")), picture);
}

// A replaced file keeps its ACL (a user's or group's entry and the mask, the group's entry not
// widened to the mask), its mode and its user.* attributes, and gets no entry that the folder's
// default ACL would give a new file, whichever kind of temporary file wrote it.
TEST_F(FileWrite, ReplacedFileKeepsItsAccessRules) {
    if (const std::string no = NoAccessRulesIn(dir.string()); !no.empty())
        GTEST_SKIP() << no;
    for (const TTempKind& kind : kTempKinds)
        for (const TAccessCase& c : AccessCases) {
            SCOPED_TRACE(std::string(kind.What) + ", " + c.What);
            fs::remove_all(dir / "case");
            fs::create_directory(dir / "case");
            const std::string file = (dir / "case" / "chart.png").string();
            std::ofstream(file) << "old";
            ASSERT_EQ(GiveAccessRules(c, file, (dir / "case").string()), "");
            const mode_t mode = ModeOf(file);
            EXPECT_EQ(WriteInChild({kind.Refusals}, file, "new"), "");
            EXPECT_EQ(Content(file), "new");
            EXPECT_EQ(AclOf(file), c.Acl);
            EXPECT_EQ(ModeOf(file), mode);
            EXPECT_EQ(UserAttrsOf(file), kUserAttrs);
            EXPECT_EQ(fs::directory_iterator(dir / "case")->path().filename(), "chart.png");
            EXPECT_EQ(std::distance(fs::directory_iterator(dir / "case"), {}), 1);
        }
}

// A link put in the target's place after the writer looked (another user racing the writer)
// is replaced, never read through: the file it names lends the new file none of its rules,
// and the replacement fails rather than guess which file it replaces.
TEST_F(FileWrite, LinkInTheTargetsPlaceLendsNothing) {
    if (const std::string no = NoAccessRulesIn(dir.string()); !no.empty())
        GTEST_SKIP() << no;
    const std::string secret = Path("secret");
    std::ofstream(secret) << "another file";
    const TAccessCase rules{"", "u:65534:rw", nullptr, ""};
    ASSERT_EQ(GiveAccessRules(rules, secret, dir.string()), "");
    const std::string before = AclOf(secret);
    fs::create_symlink("secret", dir / "chart.png");
    EXPECT_EQ(ReplaceFileResult(Path("chart.png"), "new", 0644, ".lumitra-", uid_t(-1),
                                gid_t(-1)),
              TReplaceResult::Failed);
    EXPECT_TRUE(fs::is_symlink(dir / "chart.png"));
    EXPECT_EQ(Content(secret), "another file");
    EXPECT_EQ(AclOf(secret), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 2); // no temporary file left
}

// Where the new file cannot take the attributes (the kernel refuses them all here, as a file
// system without them or a process without the right would), an ACL beyond the mode fails the
// write rather than leave a file open wider, and the old file stays as it was; a file whose
// mode says all its ACL does is written, without the attributes it may not set.
TEST_F(FileWrite, AclThatCannotBeKeptFailsTheWrite) {
    if (const std::string no = NoAccessRulesIn(dir.string()); !no.empty())
        GTEST_SKIP() << no;
    const std::string file = Path("chart.png");
    struct TCase {
        int Error;
        bool Extended;
    };
    for (const TCase c :
         {TCase{ENOTSUP, true}, TCase{EPERM, true}, TCase{ENOTSUP, false}, TCase{EPERM, false}}) {
        SCOPED_TRACE(std::string(std::strerror(c.Error)) + (c.Extended ? ", user entry" : ""));
        fs::remove(file);
        std::ofstream(file) << "old";
        const TAccessCase rules{"", c.Extended ? "u:65534:rw" : nullptr, nullptr, ""};
        ASSERT_EQ(GiveAccessRules(rules, file, dir.string()), "");
        const std::string acl = AclOf(file);
        const TChildRun refused{{{__NR_fsetxattr, 0, 0, c.Error}}};
        EXPECT_EQ(WriteInChild(refused, file, "new"),
                  c.Extended ? "Unable to write to " + file + ": " + std::strerror(c.Error) : "");
        EXPECT_EQ(Content(file), c.Extended ? "old" : "new");
        EXPECT_EQ(AclOf(file), acl);
        EXPECT_EQ(UserAttrsOf(file), c.Extended ? kUserAttrs : "");
        EXPECT_EQ(Names(), std::vector<std::string>{"chart.png"});
    }
}

} // namespace
