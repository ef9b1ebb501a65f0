#include "platform/FileWrite.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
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
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path + ": " + std::strerror(error));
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

} // namespace
