#include "platform/IniFile.h"
#include "platform/FileWrite.h"
#include "LockHolder.h"

#include "FileAccessCases.h"

#include <algorithm>
#include <cstddef>
#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <optional>
#include <poll.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class IniFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/lumitra-ini-test-XXXXXX";
        dir_ = mkdtemp(tmpl);
        path_ = dir_ + "/LumitraDemo.ini";
    }
    void TearDown() override {
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }
    void Put(const std::string& content) const {
        std::ofstream(path_, std::ios::binary) << content;
    }
    std::string Content() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string Read(const std::string& key, const std::string& def = "DEF") const {
        return TIniFile(path_).ReadString("Main", key, def);
    }
    // The names in the folder, sorted; the lock file of the updates stays beside the file.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The file open to every user's writes (rw-rw-rw-), its folder to none (r-xr-xr-x): the
    // case of a write in place.
    void WritableFileInAFolderThatRefusesNewFiles() const {
        using fs::perms;
        fs::permissions(path_, perms::owner_read | perms::owner_write | perms::group_read |
                                   perms::group_write | perms::others_read | perms::others_write);
        fs::permissions(dir_, perms::owner_read | perms::owner_exec | perms::group_read |
                                  perms::group_exec | perms::others_read | perms::others_exec);
    }

    std::string dir_;
    std::string path_;
};

TEST_F(IniFileTest, MissingFileSectionOrKeyGivesTheDefault) {
    EXPECT_EQ(Read("Lat", "53.0"), "53.0");
    Put("[Other]\nLat=1\n");
    EXPECT_EQ(Read("Lat", "53.0"), "53.0");
    Put("[Main]\nLon=2\n");
    EXPECT_EQ(Read("Lat", "53.0"), "53.0");
    EXPECT_EQ(Read("Lon"), "2");
}

TEST_F(IniFileTest, EmptyValueIsNotTheDefault) {
    Put("[Main]\nLat=\nLon=   \n");
    EXPECT_EQ(Read("Lat"), "");
    EXPECT_EQ(Read("Lon"), "");
}

TEST_F(IniFileTest, ProfileConventions) {
    Put("; a comment\r\n[ main ]\r\n  LAT =  \"52,5\"  "
        "\r\nlon='13.4'\r\n;Lat=9\r\n[Main]\r\nLat=7\r\n");
    EXPECT_EQ(Read("Lat"), "52,5"); // case, blanks and quotes; the first section wins
    EXPECT_EQ(Read("Lon"), "13.4");
    Put("\xEF\xBB\xBF[Main]\nLat=1\n");
    EXPECT_EQ(Read("Lat"), "1");
    Put("[Main]\nLat=\"unbalanced\n");
    EXPECT_EQ(Read("Lat"), "\"unbalanced");
}

TEST_F(IniFileTest, LongValuesAreCutAt2047Bytes) {
    Put("[Main]\nLat=" + std::string(5000, '7') + "\n");
    EXPECT_EQ(Read("Lat"), std::string(2047, '7'));
}

TEST_F(IniFileTest, WriteCreatesFileAndSection) {
    TIniFile ini(path_);
    ini.WriteString("Main", "Lat", "52,5");
    ini.WriteString("Main", "Lon", "-13.4");
    EXPECT_EQ(Content(), "[Main]\nLat=52,5\nLon=-13.4\n");
    EXPECT_EQ(Read("Lat"), "52,5");
}

TEST_F(IniFileTest, WriteKeepsEveryOtherLine) {
    Put("\xEF\xBB\xBF; "
        "mine\r\n[Window]\r\nLeft=10\r\n\r\n[main]\r\nlat=1\r\nOther=x\r\n\r\n[Tail]\r\nK=v");
    TIniFile ini(path_);
    ini.WriteString("Main", "Lat", "53.0");
    ini.WriteString("Main", "Lon", "28.0");
    ini.WriteString("Tail", "New", "n");
    EXPECT_EQ(Content(), "\xEF\xBB\xBF; mine\r\n[Window]\r\nLeft=10\r\n\r\n[main]\r\nLat=53.0\r\n"
                         "Other=x\r\nLon=28.0\r\n\r\n[Tail]\r\nK=v\r\nNew=n\r\n");
}

TEST_F(IniFileTest, AValueCannotAddALineKeyOrSection) {
    TIniFile ini(path_);
    ini.WriteString("Main", "Lat", "1\r\n[Evil]\nLon=666\rX=1");
    EXPECT_EQ(Read("Lon"), "DEF");
    EXPECT_EQ(TIniFile(path_).ReadString("Evil", "Lon", "none"), "none");
    EXPECT_EQ(Read("Lat"), "1  [Evil] Lon=666 X=1");
    EXPECT_EQ(Content(), "[Main]\nLat=1  [Evil] Lon=666 X=1\n");
}

TEST_F(IniFileTest, WhatIsWrittenReadsBack) {
    const char* values[] = {"53.0", "52,5", "-0.5\xC2\xB0", "  padded", "a=b=c", ";x", "[y]"};
    TIniFile ini(path_);
    for (const char* v : values) {
        ini.WriteString("Main", "Lat", v);
        std::string expected = v;
        if (expected == "  padded")
            expected = "padded"; // blanks around a value are not kept by the format
        EXPECT_EQ(Read("Lat"), expected) << v;
    }
}

// A failed write reports the path and leaves the old file whole. Permissions do not stop
// root, so a directory standing where the file should be makes the write fail.
TEST_F(IniFileTest, UnwritableFileGivesTheErrorAndLosesNothing) {
    fs::create_directory(path_);
    try {
        TIniFile(path_).WriteString("Main", "Lat", "1");
        ADD_FAILURE() << "write into a directory succeeded";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.what(), "Unable to write to " + path_);
    }
    EXPECT_TRUE(fs::is_directory(path_));
    EXPECT_EQ(Read("Lat", "53.0"), "53.0");

    const std::string missingDir = dir_ + "/no/such/LumitraDemo.ini";
    EXPECT_THROW(TIniFile(missingDir).WriteString("Main", "Lat", "1"), EIniFileException);
}

// A write that fails half way (here: the file size limit stops the new file) leaves the old
// file as it was and no temporary file behind.
TEST_F(IniFileTest, FailedWriteKeepsTheOldFile) {
    Put("[Main]\nLat=10\n");
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(TIniFile(path_).WriteString("Main", "Lat", std::string(200, '9')),
                 EIniFileException);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(Content(), "[Main]\nLat=10\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{".LumitraDemo.ini.lock", "LumitraDemo.ini"}));
}

TEST_F(IniFileTest, WriteKeepsTheFileMode) {
    Put("[Main]\nLat=10\n");
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    TIniFile(path_).WriteString("Main", "Lat", "20");
    EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // No temporary file is left behind.
    EXPECT_EQ(Names(), (std::vector<std::string>{".LumitraDemo.ini.lock", "LumitraDemo.ini"}));
}

TEST_F(IniFileTest, WritesThroughASymbolicLink) {
    const std::string real = dir_ + "/real.ini";
    std::ofstream(real) << "[Main]\nLat=1\n";
    fs::create_symlink(real, path_);
    TIniFile(path_).WriteString("Main", "Lat", "2");
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(TIniFile(real).ReadString("Main", "Lat", ""), "2");

    // A link to nothing yet: the file it names is made, the link stays.
    fs::remove(real);
    TIniFile(path_).WriteStrings("Main", {{"Lat", "3"}, {"Lon", "4"}});
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(TIniFile(real).ReadString("Main", "Lon", ""), "4");
}

// A value written back as it reads keeps its line byte for byte: quotes, blanks around the
// value and a tail past the longest value a read gives.
TEST_F(IniFileTest, ValueWrittenBackAsReadKeepsItsBytes) {
    const std::string old = "[Main]\nLat=\" 53.0 \"\nLon=" + std::string(2050, '7') + "\n";
    Put(old);
    TIniFile ini(path_);
    const std::vector<std::string> read = ini.ReadStrings("Main", {{"Lat", ""}, {"Lon", ""}});
    ini.WriteStrings("Main", {{"Lat", read[0]}, {"Lon", read[1]}});
    EXPECT_EQ(Content(), old);
    ini.WriteStrings("Main", {{"Lat", "53.0"}, {"Lon", read[1]}});
    EXPECT_EQ(Content(), "[Main]\nLat=53.0\nLon=" + std::string(2050, '7') + "\n");
}

} // namespace

namespace {

// A carriage return at the very end of the file ends the last line: writing after it keeps
// the section it names, and the value written is the one read. (Found by fuzzing.)
TEST_F(IniFileTest, CarriageReturnAtTheEndEndsTheLine) {
    Put("\xEF\xBB\n[maiN\r");
    TIniFile ini(path_);
    ini.WriteString("Main", "Lat", "1");
    ini.WriteString("Main", "Lon", "2");
    EXPECT_EQ(Read("Lat"), "1");
    EXPECT_EQ(Read("Lon"), "2");
    EXPECT_EQ(Content(), "\xEF\xBB\n[maiN\rLat=1\nLon=2\n");
}

} // namespace

namespace {

// A carriage return, a line feed or the two together end a line; a rewrite keeps the file's
// own line ends and gives added lines the first of them.
TEST_F(IniFileTest, EveryKindOfLineEnd) {
    struct Case {
        const char* Before;
        const char* Lat;
        const char* Lon;
        const char* After; // with Lat=7 written
    } cases[] = {
        {"[Main]\rLat=1\rLon=2", "1", "2", "[Main]\rLat=7\rLon=2"},
        {"[Main]\rLon=2\r", "DEF", "2", "[Main]\rLon=2\rLat=7\r"},
        {"[Main]\r\nLat=1\rLon=2\n", "1", "2", "[Main]\r\nLat=7\rLon=2\n"},
        {"[Other]\rK=v", "DEF", "DEF", "[Other]\rK=v\r[Main]\rLat=7\r"},
        {"Lat=1\r[Main]\r\rLon=2\r\r[Next]\r", "DEF", "2",
         "Lat=1\r[Main]\r\rLon=2\rLat=7\r\r[Next]\r"},
    };
    for (const Case& c : cases) {
        Put(c.Before);
        EXPECT_EQ(Read("Lat"), c.Lat) << c.Before;
        EXPECT_EQ(Read("Lon"), c.Lon) << c.Before;
        TIniFile(path_).WriteString("Main", "Lat", "7");
        EXPECT_EQ(Content(), c.After) << c.Before;
    }
}

// Both keys are one update: read together from one read, written together or not at all.
TEST_F(IniFileTest, SeveralKeysInOneUpdate) {
    Put("[Main]\nLon=2\n");
    TIniFile ini(path_);
    EXPECT_EQ(ini.ReadStrings("Main", {{"Lat", "53.0"}, {"Lon", "28.0"}}),
              (std::vector<std::string>{"53.0", "2"}));
    ini.WriteStrings("Main", {{"Lat", "10"}, {"Lon", "20"}});
    EXPECT_EQ(Content(), "[Main]\nLon=20\nLat=10\n");
    fs::permissions(path_, fs::perms::none);
    EXPECT_THROW(ini.WriteStrings("Main", {{"Lat", "1"}, {"Lon", "2"}}), EIniFileException);
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Content(), "[Main]\nLon=20\nLat=10\n");
}

// Two processes updating the file at once take turns: every read, during and after, sees the
// pair of one writer, never Lat of one and Lon of the other.
TEST_F(IniFileTest, TwoWritersNeverMixThePair) {
    Put("[Main]\nLat=a\nLon=a\n");
    std::vector<pid_t> writers;
    for (const char* value : {"x", "y"}) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int round = 0; round < 300; ++round)
                TIniFile(path_).WriteStrings("Main", {{"Lat", value}, {"Lon", value}});
            _exit(0);
        }
        writers.push_back(pid);
    }
    int mixed = 0;
    for (bool running = true; running;) {
        const std::vector<std::string> pair =
            TIniFile(path_).ReadStrings("Main", {{"Lat", "?"}, {"Lon", "?"}});
        mixed += pair[0] != pair[1];
        running = waitpid(writers[0], nullptr, WNOHANG) == 0 ||
                  waitpid(writers[1], nullptr, WNOHANG) == 0;
    }
    for (pid_t pid : writers)
        waitpid(pid, nullptr, 0);
    EXPECT_EQ(mixed, 0);
    const std::vector<std::string> last =
        TIniFile(path_).ReadStrings("Main", {{"Lat", ""}, {"Lon", ""}});
    EXPECT_EQ(last[0], last[1]);
    EXPECT_EQ(Names(), (std::vector<std::string>{".LumitraDemo.ini.lock", "LumitraDemo.ini"}));
}

// Temporary files that an update stopped half way left behind are removed by the next one.
TEST_F(IniFileTest, StaleTemporaryFilesAreRemoved) {
    Put("[Main]\nLat=1\n");
    for (const char* name :
         {".LumitraDemo.ini.new-Ab12Cd", ".lumitra-ini-x1Y2z3", ".LumitraDemo.ini.lock-Qr34St"})
        std::ofstream(dir_ + "/" + name) << "[Main]\nLat=half\n";
    std::ofstream(dir_ + "/.LumitraDemo.ini.new-notmine") << "kept";
    TIniFile(path_).WriteString("Main", "Lat", "2");
    EXPECT_EQ(Names(),
              (std::vector<std::string>{".LumitraDemo.ini.lock", ".LumitraDemo.ini.new-notmine",
                                        "LumitraDemo.ini"}));
}

// Only a regular file is written, and never one without a write permission bit, by root as
// well; a FIFO in the file's place is neither waited on nor replaced.
TEST_F(IniFileTest, WhatIsNeverWritten) {
    Put("[Main]\nLat=1\n");
    fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_THROW(TIniFile(path_).WriteString("Main", "Lat", "2"), EIniFileException);
    EXPECT_EQ(Read("Lat"), "1");
    fs::remove(path_);
    ASSERT_EQ(mkfifo(path_.c_str(), 0666), 0);
    EXPECT_EQ(Read("Lat", "53.0"), "53.0");
    EXPECT_THROW(TIniFile(path_).WriteString("Main", "Lat", "2"), EIniFileException);
    EXPECT_TRUE(fs::is_fifo(path_));
}

// Runs the check as another user: as root in a child that drops to nobody, otherwise here.
// Returns whether it held.
// As root the child drops to nobody, in the supplementary group when one is given.
template <class Check> bool AsOtherUser(Check check, gid_t alsoIn = gid_t(-1)) {
    if (geteuid() != 0)
        return check();
    const pid_t pid = fork();
    if (pid == 0) {
        const gid_t groups[] = {alsoIn};
        const bool dropped = setgroups(alsoIn == gid_t(-1) ? 0 : 1, groups) == 0 &&
                             setgid(65534) == 0 && setuid(65534) == 0;
        _exit(dropped && check() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Writes(const std::string& path, const char* lat) {
    try {
        TIniFile(path).WriteString("Main", "Lat", lat);
        return true;
    } catch (const EIniFileException&) {
        return false;
    }
}

// Where the folder refuses a new file but the file may be written, it is written in place;
// where neither may be written, the write fails and the file is as it was.
TEST_F(IniFileTest, FolderThatRefusesNewFiles) {
    Put("[Main]\nLat=1\nLon=2\n");
    fs::permissions(path_, fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                               ~fs::perms::others_exec);
    struct stat before {};
    stat(path_.c_str(), &before);
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
    EXPECT_TRUE(AsOtherUser([&] { return Writes(path_, "in place"); }));
    EXPECT_EQ(Content(), "[Main]\nLat=in place\nLon=2\n");
    struct stat after {};
    stat(path_.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino); // the same file, written in place

    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read);
    EXPECT_TRUE(AsOtherUser([&] { return !Writes(path_, "nowhere"); }));
    EXPECT_EQ(Content(), "[Main]\nLat=in place\nLon=2\n");
}

// A file that a run through sudo left owned by root, mode 0644, in the user's own folder is
// replaced by the rename and keeps its mode.
TEST_F(IniFileTest, FileLeftByRootIsReplaced) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file of root's";
    Put("[Main]\nLat=1\n");
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read);
    ASSERT_EQ(chown(dir_.c_str(), 65534, 65534), 0);
    EXPECT_TRUE(AsOtherUser([&] { return Writes(path_, "mine"); }));
    EXPECT_EQ(Read("Lat"), "mine");
    struct stat st {};
    stat(path_.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_uid, 65534u);
}

// Root keeps a file's owner and group when it replaces it.
TEST_F(IniFileTest, OwnerAndGroupAreKept) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    Put("[Main]\nLat=1\n");
    ASSERT_EQ(chown(path_.c_str(), 65534, 65534), 0);
    TIniFile(path_).WriteString("Main", "Lat", "2");
    struct stat st {};
    stat(path_.c_str(), &st);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
}

// The peak memory of a process, in kB.
long PeakKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// A settings file of 100 MB is read and updated with memory of a small multiple of its size.
TEST_F(IniFileTest, LargeFileInLittleMemory) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer keeps freed memory aside, so the peak says nothing";
#endif
    const std::size_t size = 100u << 20;
    {
        std::ofstream out(path_, std::ios::binary);
        out << "[Main]\nLat=1\n[Junk]\n";
        const std::string line = "k=" + std::string(13, 'v') + "\n";
        for (std::size_t n = 0; n < size; n += line.size())
            out << line;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        const long before = PeakKb();
        TIniFile ini(path_);
        const bool read = ini.ReadStrings("Main", {{"Lat", ""}, {"Lon", ""}})[0] == "1";
        ini.WriteStrings("Main", {{"Lat", "2"}, {"Lon", "3"}});
        const long grown = PeakKb() - before;
        _exit(read && grown > 0 && grown < long(3 * size / 1024) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Read("Lon"), "3");
}

// Two processes, each updating a key of its own three hundred times: the lock makes each
// read-modify-write whole, so no update of one is lost to the other. As root, the writers run
// as another user with a lock file that a run as root left behind, which they may only read.
TEST_F(IniFileTest, NoUpdateIsLost) {
    Put("[Main]\nA=0\nB=0\n");
    if (geteuid() == 0) {
        const std::string lock = dir_ + "/.LumitraDemo.ini.lock";
        std::ofstream(lock) << "";
        fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write |
                                  fs::perms::group_read | fs::perms::others_read);
        ASSERT_EQ(chown(dir_.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(path_.c_str(), 65534, 65534), 0);
    }
    std::vector<pid_t> writers;
    for (const char* key : {"A", "B"}) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const bool ok = AsOtherUser([&] {
                for (int n = 1; n <= 300; ++n)
                    TIniFile(path_).WriteString("Main", key, std::to_string(n));
                return true;
            });
            _exit(ok ? 0 : 1);
        }
        writers.push_back(pid);
    }
    for (pid_t pid : writers) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(Read("A"), "300");
    EXPECT_EQ(Read("B"), "300");
}

// A user who may not give the file away keeps its group, where the user is in it.
TEST_F(IniFileTest, GroupIsKeptWhereTheOwnerCannotBe) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file of root's in another group";
    Put("[Main]\nLat=1\n");
    ASSERT_EQ(chown(path_.c_str(), 0, 4242), 0);
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::group_write | fs::perms::others_read);
    ASSERT_EQ(chown(dir_.c_str(), 65534, 65534), 0);
    EXPECT_TRUE(AsOtherUser([&] { return Writes(path_, "2"); }, 4242));
    struct stat st {};
    stat(path_.c_str(), &st);
    EXPECT_EQ(st.st_gid, 4242u);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
}

// Written in place, a new text longer than the old one that the disk cannot take (here the
// file size limit stands in for a full disk) fails before any byte of the old file changes.
TEST_F(IniFileTest, InPlaceWriteThatCannotFitChangesNothing) {
    const std::string old = "[Main]\nLat=1\nLon=2\n";
    Put(old);
    WritableFileInAFolderThatRefusesNewFiles();
    EXPECT_TRUE(AsOtherUser([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit small{old.size(), old.size()};
        setrlimit(RLIMIT_FSIZE, &small);
        return !Writes(path_, "-33.868800 and a good deal longer than before");
    }));
    EXPECT_EQ(Content(), old);
}

// Makes every later call of the system call in this process fail with the error.
void RefuseSystemCall(unsigned call, unsigned error) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | error),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program);
}

// Makes fallocate fail as on a file system that cannot reserve room (NFSv3, FUSE).
void WithoutFallocate() {
    RefuseSystemCall(__NR_fallocate, EOPNOTSUPP);
}

// Written in place, a file grows where the file system cannot reserve room, and where a
// sticky folder takes the user's new file but not its rename over another user's file.
TEST_F(IniFileTest, InPlaceWithoutReservedRoomOrInAStickyFolder) {
    std::string other = "[Other]\n";
    for (int i = 0; i < 600; ++i)
        other += "Key" + std::to_string(i) + "=value\n";
    Put("[Main]\nLat=1\nLon=2\n" + other);
    WritableFileInAFolderThatRefusesNewFiles();
    EXPECT_TRUE(AsOtherUser([&] {
        WithoutFallocate();
        TIniFile(path_).WriteStrings("Main", {{"Lat", "51.477928"}, {"Lon", "-0.001545"}});
        return true;
    }));
    EXPECT_EQ(Content(), "[Main]\nLat=51.477928\nLon=-0.001545\n" + other);

    if (geteuid() != 0)
        GTEST_SKIP() << "a file of another user's in a sticky folder needs root to set up";
    ASSERT_EQ(chown(path_.c_str(), 1234, 1234), 0);
    ASSERT_EQ(chmod(dir_.c_str(), 01777), 0);
    EXPECT_TRUE(AsOtherUser([&] { return Writes(path_, "sticky"); }));
    EXPECT_EQ(Content(), "[Main]\nLat=sticky\nLon=-0.001545\n" + other);
    EXPECT_EQ(Names(), (std::vector<std::string>{".LumitraDemo.ini.lock", "LumitraDemo.ini"}));
}

// Root writing a new file into a folder of another user's (with that user's environment, as
// through sudo -E) gives the file and the lock file to that user.
TEST_F(IniFileTest, RootLeavesTheUserFilesTheUserOwns) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root";
    ASSERT_EQ(chown(dir_.c_str(), 65534, 65534), 0);
    TIniFile(path_).WriteString("Main", "Lat", "1");
    for (const std::string& name : {path_, dir_ + "/.LumitraDemo.ini.lock"}) {
        struct stat st {};
        ASSERT_EQ(stat(name.c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_uid, 65534u) << name;
    }
    EXPECT_TRUE(AsOtherUser([&] { return Writes(path_, "2"); }));
}

// A file the user may not read gives the defaults and is not written over: the stored place
// of another user is not lost to a write that could not read it first.
TEST_F(IniFileTest, UnreadableFileGivesTheDefaultsAndIsNotReplaced) {
    Put("[Main]\nLat=1\nOther=kept\n");
    fs::permissions(path_,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write);
    fs::permissions(dir_, fs::perms::all);
    EXPECT_TRUE(AsOtherUser([&] {
        const bool defaults = TIniFile(path_).ReadString("Main", "Lat", "53.0") == "53.0";
        return defaults && !Writes(path_, "2");
    }));
    fs::permissions(path_, fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(Content(), "[Main]\nLat=1\nOther=kept\n");
}

// An update keeps the settings file's ACL (a user's or group's entry and the mask, the group's
// entry not widened to the mask), its mode and its user.* attributes, and gives it no entry
// that the folder's default ACL would give a new file.
TEST_F(IniFileTest, UpdateKeepsTheAccessRules) {
    if (const std::string no = NoAccessRulesIn(dir_); !no.empty())
        GTEST_SKIP() << no;
    for (const TAccessCase& c : AccessCases) {
        SCOPED_TRACE(c.What);
        const std::string folder = dir_ + "/case";
        fs::remove_all(folder);
        fs::create_directory(folder);
        const std::string file = folder + "/LumitraDemo.ini";
        std::ofstream(file) << "[Main]\nLat=1\n";
        ASSERT_EQ(GiveAccessRules(c, file, folder), "");
        struct stat before {};
        ASSERT_EQ(stat(file.c_str(), &before), 0);
        TIniFile(file).WriteStrings("Main", {{"Lat", "2"}, {"Lon", "3"}});
        EXPECT_EQ(TIniFile(file).ReadStrings("Main", {{"Lat", ""}, {"Lon", ""}}),
                  (std::vector<std::string>{"2", "3"}));
        EXPECT_EQ(AclOf(file), c.Acl);
        struct stat after {};
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_NE(after.st_ino, before.st_ino); // replaced, not written in place
        EXPECT_EQ(UserAttrsOf(file), kUserAttrs);
    }
}

} // namespace

namespace {

constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

// How an update in a child process ended.
enum class TUpdateEnd { Written, Refused, Other };

const char* NameOf(TUpdateEnd end) {
    switch (end) {
    case TUpdateEnd::Written:
        return "written";
    case TUpdateEnd::Refused:
        return "refused with \"Unable to write to <path>\"";
    case TUpdateEnd::Other:
        break;
    }
    return "ended otherwise (another message, a crash, or no drop to nobody)";
}

void PrintTo(TUpdateEnd end, std::ostream* out) {
    *out << NameOf(end);
}

// The exit status that tells how an update of Lat and Lon ended.
int UpdateStatus(const std::string& path, const std::string& value) {
    try {
        TIniFile(path).WriteStrings("Main", {{"Lat", value}, {"Lon", value}});
        return 0;
    } catch (const EIniFileException& e) {
        return e.what() == "Unable to write to " + path ? 1 : 2;
    } catch (...) {
        return 2;
    }
}

bool DropToNobody() {
    return setgroups(0, nullptr) == 0 && setgid(NoGroup) == 0 && setuid(Nobody) == 0;
}

// Runs one update in a child process: as nobody where asked and the tests run as root, after
// the preparation (a system call refused, say).
template <class Prepare>
TUpdateEnd UpdateInAChild(const std::string& path, const std::string& value, bool asNobody,
                          Prepare prepare) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (asNobody && geteuid() == 0 && !DropToNobody())
            _exit(2);
        prepare();
        _exit(UpdateStatus(path, value));
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return TUpdateEnd::Other;
    const int code = WEXITSTATUS(status);
    return code == 0 ? TUpdateEnd::Written : code == 1 ? TUpdateEnd::Refused : TUpdateEnd::Other;
}

TUpdateEnd UpdateInAChild(const std::string& path, const std::string& value) {
    return UpdateInAChild(path, value, false, [] {});
}

// While another process holds the lock, whatever its kind and whichever file it is on, an
// update gives up after a few seconds with the error and changes nothing; once the lock is
// free, it writes. (The holder lets go by itself after a minute: an update that waited for it
// without bound would then write, and fail the first check.)
TEST_F(IniFileTest, LockHeldByAnotherProcess) {
    struct Case {
        const char* Name;
        bool OnTheFileItself; // the folder takes no new file and holds no lock file
        TLockKind Kind;       // a POSIX lock, as NFS takes: the updates find flock refused
    } cases[] = {
        {"flock on the lock file", false, TLockKind::Flock},
        {"POSIX lock on the lock file", false, TLockKind::Posix},
        {"flock on the settings file", true, TLockKind::Flock},
        {"POSIX lock on the settings file", true, TLockKind::Posix},
    };
    const std::string lockFile = dir_ + "/.LumitraDemo.ini.lock";
    const std::string old = "[Main]\nLat=1\nLon=1\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::permissions(dir_, fs::perms::owner_all);
        fs::remove(lockFile);
        Put(old);
        if (c.OnTheFileItself)
            WritableFileInAFolderThatRefusesNewFiles();
        const auto prepare = [&] {
            if (c.Kind == TLockKind::Posix)
                RefuseSystemCall(__NR_flock, ENOLCK);
        };
        THeldLock held = HoldLockElsewhere(c.OnTheFileItself ? path_ : lockFile, c.Kind);
        ASSERT_GT(held.Holder, 0) << "the other process could not take the lock";
        const TUpdateEnd whileHeld = UpdateInAChild(path_, "2", c.OnTheFileItself, prepare);
        const std::string contentWhileHeld = Content();
        ReleaseLock(held);
        EXPECT_EQ(whileHeld, TUpdateEnd::Refused)
            << "while the lock was held the update " << NameOf(whileHeld);
        EXPECT_EQ(contentWhileHeld, old);
        const TUpdateEnd afterwards = UpdateInAChild(path_, "3", c.OnTheFileItself, prepare);
        EXPECT_EQ(afterwards, TUpdateEnd::Written)
            << "with the lock free the update " << NameOf(afterwards);
        EXPECT_EQ(Content(), "[Main]\nLat=3\nLon=3\n");
        EXPECT_EQ(fs::exists(lockFile), !c.OnTheFileItself);
    }
}

struct TFileStatus {
    uid_t Owner;
    mode_t Mode;
};

std::optional<TFileStatus> StatusOf(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return TFileStatus{st.st_uid, mode_t(st.st_mode & 07777)};
}

bool NobodyMayOpen(const std::string& path) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (!DropToNobody())
            _exit(2);
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        _exit(fd >= 0 ? 0 : errno == EACCES ? 1 : 2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < 2) << "the open ended otherwise";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The lock file is private to its owner, so that no other user can open it to hold the
// updates up: a new one, root's in another user's folder (given to that user), and an old one
// that everyone may read, where the process owns it. Another user's is left as it is.
TEST_F(IniFileTest, LockFileIsPrivateToItsOwner) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make files of two users and to open them as another";
    struct Case {
        const char* Name;
        uid_t FolderOwner;
        std::optional<TFileStatus> Before; // an old lock file
        bool UpdateAsNobody;
        TFileStatus After;
        bool NobodyOpens;
        bool TakesNoNewFile = false; // the folder: the lock file cannot be replaced there
    } cases[] = {
        {"new, root's folder", 0, std::nullopt, false, {0, 0600}, false},
        {"new, root in nobody's folder", Nobody, std::nullopt, false, {Nobody, 0600}, true},
        {"old, root's own", 0, TFileStatus{0, 0644}, false, {0, 0600}, false},
        {"old, root's in nobody's folder", Nobody, TFileStatus{0, 0644}, false, {Nobody, 0600},
         true},
        {"old, nobody's own", Nobody, TFileStatus{Nobody, 0644}, true, {Nobody, 0600}, true},
        {"old, nobody's in root's folder", 0, TFileStatus{Nobody, 0644}, false, {Nobody, 0644},
         true},
        {"old, nobody's own, in a folder that takes no new file", Nobody,
         TFileStatus{Nobody, 0644}, true, {Nobody, 0600}, true, true},
    };
    const std::string lockFile = dir_ + "/.LumitraDemo.ini.lock";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
        fs::remove(lockFile);
        fs::remove(path_);
        ASSERT_EQ(chown(dir_.c_str(), c.FolderOwner, c.FolderOwner), 0);
        if (c.Before) {
            std::ofstream(lockFile) << "";
            ASSERT_EQ(chown(lockFile.c_str(), c.Before->Owner, c.Before->Owner), 0);
            ASSERT_EQ(chmod(lockFile.c_str(), c.Before->Mode), 0);
        }
        if (c.TakesNoNewFile) { // the settings file is then written in place
            Put("[Main]\nLat=0\n");
            ASSERT_EQ(chown(path_.c_str(), Nobody, NoGroup), 0);
            ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
        }
        const TUpdateEnd end = UpdateInAChild(path_, "1", c.UpdateAsNobody, [] {});
        EXPECT_EQ(end, TUpdateEnd::Written) << "the update " << NameOf(end);
        const std::optional<TFileStatus> after = StatusOf(lockFile);
        ASSERT_TRUE(after) << "no lock file";
        EXPECT_EQ(after->Owner, c.After.Owner);
        EXPECT_EQ(after->Mode, c.After.Mode) << std::oct << after->Mode;
        EXPECT_EQ(NobodyMayOpen(lockFile), c.NobodyOpens);
    }
}

// Root with a user's environment (sudo without -H) writing into that user's folder never
// follows a link the user put there, neither to a file of root's nor to one not yet made;
// the user's regular file is written, and a link in root's own folder is followed as ever.
TEST_F(IniFileTest, LinksInAnotherUsersFolder) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to write with a folder of another user's";
    enum TEntry { LinkToRootsFile, DanglingLink, RegularFile };
    struct Case {
        const char* Name;
        uid_t FolderOwner;
        TEntry Entry;
        bool Written;
    } cases[] = {
        {"nobody's folder, link to root's file", Nobody, LinkToRootsFile, false},
        {"nobody's folder, link to nothing", Nobody, DanglingLink, false},
        {"nobody's folder, regular file", Nobody, RegularFile, true},
        {"root's folder, link to root's file", 0, LinkToRootsFile, true},
        {"root's folder, link to nothing", 0, DanglingLink, true},
    };
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    const std::string roots = dir_ + "/roots";
    const std::string settings = dir_ + "/settings";
    const std::string rootsFile = roots + "/secret.ini";
    const std::string notMade = roots + "/new.ini";
    const std::string old = "[Main]\nLat=root\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(roots);
        fs::remove_all(settings);
        ASSERT_TRUE(fs::create_directory(roots) && fs::create_directory(settings));
        std::ofstream(rootsFile) << old;
        const std::string file = settings + "/LumitraDemo.ini";
        if (c.Entry == RegularFile) {
            std::ofstream(file) << old;
            ASSERT_EQ(chown(file.c_str(), Nobody, NoGroup), 0);
        } else {
            fs::create_symlink(c.Entry == LinkToRootsFile ? rootsFile : notMade, file);
            ASSERT_EQ(lchown(file.c_str(), c.FolderOwner, c.FolderOwner), 0);
        }
        ASSERT_EQ(chown(settings.c_str(), c.FolderOwner, c.FolderOwner), 0);
        const TUpdateEnd end = UpdateInAChild(file, "2");
        EXPECT_EQ(end, c.Written ? TUpdateEnd::Written : TUpdateEnd::Refused)
            << "the update " << NameOf(end);
        const std::string written = "[Main]\nLat=2\nLon=2\n";
        const std::string through = c.Entry == LinkToRootsFile ? rootsFile : notMade;
        switch (c.Entry) {
        case RegularFile:
            EXPECT_EQ(TIniFile(file).ReadString("Main", "Lon", "none"), "2");
            EXPECT_EQ(StatusOf(file)->Owner, Nobody);
            break;
        case LinkToRootsFile:
        case DanglingLink:
            EXPECT_TRUE(fs::is_symlink(file));
            EXPECT_EQ(TIniFile(through).ReadString("Main", "Lon", "none"),
                      c.Written ? "2" : "none");
            EXPECT_EQ(fs::exists(notMade), c.Entry == DanglingLink && c.Written);
            break;
        }
        EXPECT_EQ(TIniFile(rootsFile).ReadString("Main", "Lat", "gone"),
                  c.Written && c.Entry == LinkToRootsFile ? "2" : "root");
        if (!c.Written) { // nothing made beside the link: no lock file, no temporary file
            EXPECT_EQ(std::distance(fs::directory_iterator(settings), fs::directory_iterator()),
                      1);
        }
    }
}

// Whether the process has the file open.
bool HasOpen(pid_t pid, const std::string& path) {
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
        if (fs::read_symlink(fd.path(), error) == path)
            return true;
    return false;
}

// Whether the child process is still running; one that has ended is left to be reaped.
bool StillRunning(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// How the child process ended, once it has.
TUpdateEnd EndOf(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return TUpdateEnd::Other;
    const int code = WEXITSTATUS(status);
    return code == 0 ? TUpdateEnd::Written : code == 1 ? TUpdateEnd::Refused : TUpdateEnd::Other;
}

// Waits until the process has the file open, for a minute at most; whether it has.
bool OpensWithin(pid_t pid, const std::string& path) {
    for (int tries = 0; tries < 60000; ++tries) {
        if (HasOpen(pid, path))
            return true;
        usleep(1000);
    }
    return false;
}

// A link put in place of the user's regular file while root's update waits for the lock (it
// has looked at the file by then) is not followed either. The same steps without the link
// write: the refusal is the link's. The lock is let go while the update still waits for it;
// an update that gave up waiting first proves nothing, and the test says so.
TEST_F(IniFileTest, LinkPutInPlaceDuringTheUpdateIsNotFollowed) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to write with a folder of another user's";
    struct Case {
        const char* Name;
        bool Swap;
        TUpdateEnd End;
    } cases[] = {
        {"a link put in place", true, TUpdateEnd::Refused},
        {"the file left as it is", false, TUpdateEnd::Written},
    };
    const std::string rootsFile = dir_ + "/roots.ini";
    const std::string settings = dir_ + "/settings";
    const std::string file = settings + "/LumitraDemo.ini";
    const std::string lockFile = settings + "/.LumitraDemo.ini.lock";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(settings);
        fs::create_directory(settings);
        std::ofstream(rootsFile) << "[Main]\nLat=root\n";
        std::ofstream(file) << "[Main]\nLat=1\n";
        ASSERT_EQ(chown(file.c_str(), Nobody, NoGroup), 0);
        ASSERT_EQ(chown(settings.c_str(), Nobody, NoGroup), 0);
        THeldLock held = HoldLockElsewhere(lockFile);
        ASSERT_GT(held.Holder, 0) << "the other process could not take the lock";
        const pid_t writer = fork();
        if (writer == 0)
            _exit(UpdateStatus(file, "2"));
        const bool opened = OpensWithin(writer, lockFile);
        if (c.Swap) {
            const std::string swap = settings + "/swap";
            fs::create_symlink(rootsFile, swap);
            fs::rename(swap, file);
        }
        const bool waiting = StillRunning(writer);
        ReleaseLock(held);
        const TUpdateEnd end = EndOf(writer);
        ASSERT_TRUE(opened) << "the update never opened the lock file";
        ASSERT_TRUE(waiting) << "the update gave up waiting for the lock before it was let go "
                                "(the test was held up); it "
                             << NameOf(end);
        EXPECT_EQ(end, c.End) << "the update " << NameOf(end);
        EXPECT_EQ(TIniFile(rootsFile).ReadString("Main", "Lat", "gone"), "root");
        EXPECT_EQ(fs::is_symlink(file), c.Swap);
        EXPECT_EQ(TIniFile(file).ReadString("Main", "Lon", "none"), c.Swap ? "none" : "2");
    }
}

// An update that waited on a lock file that was replaced meanwhile (as an update replaces one
// left open to other users) locks the new one before it writes, so that two updates never
// hold a lock at once: while another process holds the new file's lock, the update is refused;
// with the new file free, the same steps write.
TEST_F(IniFileTest, LockFileReplacedWhileWaitingIsLockedAfresh) {
    struct Case {
        const char* Name;
        bool NewOneHeld;
        TUpdateEnd End;
    } cases[] = {
        {"the new lock file held", true, TUpdateEnd::Refused},
        {"the new lock file free", false, TUpdateEnd::Written},
    };
    const std::string lockFile = dir_ + "/.LumitraDemo.ini.lock";
    const std::string fresh = dir_ + "/fresh.lock";
    const std::string old = "[Main]\nLat=1\nLon=1\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove(lockFile);
        Put(old);
        THeldLock onOld = HoldLockElsewhere(lockFile);
        ASSERT_GT(onOld.Holder, 0) << "the other process could not take the lock";
        const pid_t writer = fork();
        if (writer == 0)
            _exit(UpdateStatus(path_, "2"));
        const bool opened = OpensWithin(writer, lockFile);
        THeldLock onNew;
        if (c.NewOneHeld)
            onNew = HoldLockElsewhere(fresh);
        else
            std::ofstream(fresh) << "";
        const bool newHeld = onNew.Holder > 0;
        fs::rename(fresh, lockFile);
        const bool waiting = StillRunning(writer);
        ReleaseLock(onOld);
        const TUpdateEnd end = EndOf(writer);
        const std::string content = Content();
        ReleaseLock(onNew);
        ASSERT_TRUE(opened) << "the update never opened the lock file";
        ASSERT_EQ(newHeld, c.NewOneHeld) << "the other process could not lock the new file";
        ASSERT_TRUE(waiting) << "the update gave up waiting for the lock before it was let go "
                                "(the test was held up); it "
                             << NameOf(end);
        EXPECT_EQ(end, c.End) << "the update " << NameOf(end);
        EXPECT_EQ(content, c.NewOneHeld ? old : "[Main]\nLat=2\nLon=2\n");
    }
}

// Another user's process that opened the lock file while it was open to everyone, and that
// locks what it opened when the test says so; it ends by itself after a minute.
struct TOpenedElsewhere {
    pid_t Pid = -1;
    int Tell = -1;   // a byte here: lock now
    int Answer = -1; // 'o' opened, then 'l' locked; 'n' where a step failed
};

constexpr uid_t Daemon = 1;

char ReadAnswer(int fd) {
    char got = 'n';
    pollfd answer{fd, POLLIN, 0};
    if (poll(&answer, 1, lock_holder::ReadyWithinMs) == 1)
        (void)!read(fd, &got, 1);
    return got;
}

TOpenedElsewhere OpenAsDaemon(const std::string& path) {
    int tell[2], answer[2];
    if (pipe(tell) != 0 || pipe(answer) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        const bool dropped =
            setgroups(0, nullptr) == 0 && setgid(Daemon) == 0 && setuid(Daemon) == 0;
        const int fd = dropped ? open(path.c_str(), O_RDONLY) : -1;
        char step = fd >= 0 ? 'o' : 'n';
        (void)!write(answer[1], &step, 1);
        pollfd told{tell[0], POLLIN, 0};
        if (fd >= 0 && poll(&told, 1, lock_holder::HoldAtMostMs) == 1) {
            step = flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'l' : 'n';
            (void)!write(answer[1], &step, 1);
            poll(nullptr, 0, lock_holder::HoldAtMostMs);
        }
        _exit(0);
    }
    close(tell[0]);
    close(answer[1]);
    TOpenedElsewhere opened{pid, tell[1], answer[0]};
    if (ReadAnswer(opened.Answer) != 'o')
        opened.Pid = -1;
    return opened;
}

// Whether the process locked the file it opened.
bool LockNow(const TOpenedElsewhere& opened) {
    const char now = 'l';
    return write(opened.Tell, &now, 1) == 1 && ReadAnswer(opened.Answer) == 'l';
}

void End(TOpenedElsewhere& opened) {
    if (opened.Pid > 0) {
        kill(opened.Pid, SIGKILL);
        waitpid(opened.Pid, nullptr, 0);
    }
    close(opened.Tell);
    close(opened.Answer);
    opened = {};
}

ino_t InodeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A lock file that an earlier version left open to everyone is replaced by a fresh private
// one, so that another user who opened the old one then and locks it later no longer makes
// the updates fail; nor does one who already holds its lock, once the update has waited.
TEST_F(IniFileTest, OldLockFileOpenedByAnotherUserHoldsNothingUp) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make files of two users and to open them as another";
    struct Case {
        const char* Name;
        uid_t FolderOwner;
        uid_t LockOwner;
        bool UpdateAsNobody;
        bool LockedFirst; // the other user locks before the first update
        uid_t OwnerAfter;
    } cases[] = {
        {"nobody's own, locked after the first update", Nobody, Nobody, true, false, Nobody},
        {"root's own in root's folder", 0, 0, false, false, 0},
        {"root's in nobody's folder, given to nobody", Nobody, 0, false, false, Nobody},
        {"nobody's own, locked before the first update", Nobody, Nobody, true, true, Nobody},
    };
    const std::string lockFile = dir_ + "/.LumitraDemo.ini.lock";
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove(lockFile);
        fs::remove(path_);
        ASSERT_EQ(chown(dir_.c_str(), c.FolderOwner, c.FolderOwner), 0);
        std::ofstream(lockFile) << "";
        ASSERT_EQ(chown(lockFile.c_str(), c.LockOwner, c.LockOwner), 0);
        ASSERT_EQ(chmod(lockFile.c_str(), 0644), 0);
        const ino_t before = InodeOf(lockFile);
        TOpenedElsewhere opened = OpenAsDaemon(lockFile);
        ASSERT_GT(opened.Pid, 0) << "the other user could not open the lock file";
        const bool lockedFirst = c.LockedFirst && LockNow(opened);
        const TUpdateEnd first = UpdateInAChild(path_, "2", c.UpdateAsNobody, [] {});
        const bool lockedAfter = c.LockedFirst || LockNow(opened);
        const TUpdateEnd second = UpdateInAChild(path_, "3", c.UpdateAsNobody, [] {});
        End(opened);
        EXPECT_TRUE(!c.LockedFirst || lockedFirst) << "the other user could not lock";
        EXPECT_TRUE(lockedAfter) << "the other user could not lock what it opened";
        EXPECT_EQ(first, TUpdateEnd::Written) << "the first update " << NameOf(first);
        EXPECT_EQ(second, TUpdateEnd::Written) << "the second update " << NameOf(second);
        EXPECT_EQ(Content(), "[Main]\nLat=3\nLon=3\n");
        const std::optional<TFileStatus> after = StatusOf(lockFile);
        ASSERT_TRUE(after) << "no lock file";
        EXPECT_EQ(after->Owner, c.OwnerAfter);
        EXPECT_EQ(after->Mode, 0600u) << std::oct << after->Mode;
        EXPECT_NE(InodeOf(lockFile), before) << "the old lock file was kept";
        EXPECT_EQ(Names(), (std::vector<std::string>{".LumitraDemo.ini.lock", "LumitraDemo.ini"}));
    }
}

// Root with a user's environment follows no link of the user's on the way to the settings
// folder, when it makes the folders nor when it updates the file: a link of nobody's at
// .config/Lumitra or at .config itself, to a folder of root's, is refused and nothing is made
// there. A link of root's is followed, and so are the user's own links when the user updates.
TEST_F(IniFileTest, LinksOnTheWayToTheSettingsFolder) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make links of another user's";
    struct Case {
        const char* Name;
        bool AtConfig; // the link is .config, else .config/Lumitra
        uid_t LinkOwner;
        bool FolderMade; // the settings folder the link leads to exists
        bool AsNobody;   // the update runs as nobody, in nobody's own folders
        bool Written;
    } cases[] = {
        {"nobody's link at Lumitra to root's folder", false, Nobody, true, false, false},
        {"nobody's link at Lumitra to a folder not made", false, Nobody, false, false, false},
        {"nobody's link at .config to root's folder", true, Nobody, true, false, false},
        {"nobody's link at .config, folder not made", true, Nobody, false, false, false},
        {"root's link at Lumitra to root's folder", false, 0, true, false, true},
        {"root's link at .config, folder not made", true, 0, false, false, true},
        {"nobody's own link at Lumitra, as nobody", false, Nobody, true, true, true},
        {"nobody's own link at .config, folder not made, as nobody", true, Nobody, false, true,
         true},
    };
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    const std::string home = dir_ + "/home";
    const std::string elsewhere = dir_ + "/elsewhere";
    const std::string file = home + "/.config/Lumitra/LumitraDemo.ini";
    const std::string landing = elsewhere + "/Lumitra/LumitraDemo.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(home);
        fs::remove_all(elsewhere);
        ASSERT_TRUE(fs::create_directory(home) && fs::create_directory(elsewhere));
        const uid_t elsewhereOwner = c.AsNobody ? Nobody : 0;
        if (c.FolderMade)
            fs::create_directory(elsewhere + "/Lumitra");
        const std::string link = c.AtConfig ? home + "/.config" : home + "/.config/Lumitra";
        if (!c.AtConfig)
            fs::create_directory(home + "/.config");
        fs::create_symlink(c.AtConfig ? elsewhere : elsewhere + "/Lumitra", link);
        ASSERT_EQ(lchown(link.c_str(), c.LinkOwner, c.LinkOwner), 0);
        for (const auto& e : fs::recursive_directory_iterator(home))
            ASSERT_EQ(lchown(e.path().c_str(), e.path() == link ? c.LinkOwner : Nobody, NoGroup),
                      0);
        ASSERT_EQ(chown(home.c_str(), Nobody, NoGroup), 0);
        for (const auto& e : fs::recursive_directory_iterator(elsewhere))
            ASSERT_EQ(chown(e.path().c_str(), elsewhereOwner, elsewhereOwner), 0);
        ASSERT_EQ(chown(elsewhere.c_str(), elsewhereOwner, elsewhereOwner), 0);
        ASSERT_EQ(chmod(elsewhere.c_str(), 0755), 0);
        const TUpdateEnd end =
            UpdateInAChild(file, "2", c.AsNobody, [&] { MakeFolders(DirectoryOf(file)); });
        EXPECT_EQ(end, c.Written ? TUpdateEnd::Written : TUpdateEnd::Refused)
            << "the update " << NameOf(end);
        EXPECT_EQ(TIniFile(landing).ReadString("Main", "Lon", "none"), c.Written ? "2" : "none");
        EXPECT_EQ(fs::exists(elsewhere + "/Lumitra"), c.FolderMade || c.Written)
            << "a folder was made through the link";
        if (!c.Written && c.FolderMade) {
            EXPECT_TRUE(fs::is_empty(elsewhere + "/Lumitra")) << "a file was made there";
        }
        EXPECT_TRUE(fs::is_symlink(link));
    }
}

} // namespace
