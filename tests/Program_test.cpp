/*
 * Checks how the program derives its settings files, title, error text and own path from strings,
 * the environment and the disk. The plain tests pass strings in or compare results. The Folder
 * tests work in a temporary tree with HOME pointed into it and the XDG variables unset, make files
 * there with Made, and see which paths the lookups choose. SetUp and TearDown save and restore the
 * environment, which belongs to the whole process, so these tests must run one after another
 * within it.
 */
#include "platform/Program.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Just the last extension of the last path component is replaced: the dot in the folder /a.b is
// left alone, and my.demo.bin becomes my.demo.ini.
TEST(Program, SettingsFileBesideTheExecutable) {
    EXPECT_EQ(SettingsFilePath("/opt/lumitra/LumitraDemo"), "/opt/lumitra/LumitraDemo.ini");
    EXPECT_EQ(SettingsFilePath("C/LumitraDemo.exe"), "C/LumitraDemo.ini");
    EXPECT_EQ(SettingsFilePath("/a.b/LumitraDemo"), "/a.b/LumitraDemo.ini");
    EXPECT_EQ(SettingsFilePath("/x/my.demo.bin"), "/x/my.demo.ini");
}

// The first letter is kept as it is, not raised: lumiTra gives lumitra. Folder and extension are
// dropped first.
TEST(Program, TitleIsTheNameWithTheRestInLowerCase) {
    EXPECT_EQ(ApplicationTitle("/opt/lumitra/LumitraDemo"), "Lumitrademo");
    EXPECT_EQ(ApplicationTitle("/a.b/LUMITRA.EXE"), "Lumitra");
    EXPECT_EQ(ApplicationTitle("/x/lumiTra"), "lumitra");
}

// The last character decides: a code above 46 (the full stop) gets a stop appended, so a letter or
// digit does, while an existing stop is equal and is not doubled. An empty text has no last
// character and stays empty.
TEST(Program, FullStopAppendedAboveTheCodeOfFullStop) {
    EXPECT_EQ(ErrorReportText("'x' is not a valid floating point value"),
              "'x' is not a valid floating point value.");
    EXPECT_EQ(ErrorReportText("Unable to write to /tmp/a.ini"), "Unable to write to /tmp/a.ini.");
    EXPECT_EQ(ErrorReportText("Done."), "Done.");
    EXPECT_EQ(ErrorReportText("Value -"), "Value -"); // "-" is below "."
    EXPECT_EQ(ErrorReportText("x 5"), "x 5.");        // "5" is above "."
    EXPECT_EQ(ErrorReportText(""), "");
}

TEST(Program, ExecutablePathIsThisTest) {
    const std::string path = ExecutablePath();
    // Stops the test here on an empty path, since front() on an empty string is undefined.
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("Program_test"), std::string::npos);
}

// Without /proc the path comes from the name the program was started by.
TEST(Program, ExecutablePathWithoutProc) {
    EXPECT_EQ(ExecutablePathFrom("/no/such/proc/self/exe"), ExecutablePath());
    // An empty path still yields a title, a fixed one, rather than an empty string.
    EXPECT_EQ(ApplicationTitle(""), "Lumitrademo");
}

class Folder : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time apart; tests within one
        // process reuse the same folder, so it is cleared first.
        root = fs::temp_directory_path() / ("lumitra-program-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "HOME"})
            if (const char* v = std::getenv(name))
                saved.emplace_back(name, v);
        // The home folder is only named here, not created, so the user's settings file is missing
        // until a test makes it.
        setenv("HOME", (root / "home").c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_CONFIG_DIRS");
    }
    void TearDown() override {
        // Unsetting comes first because saved holds just the variables that were set at the start;
        // one that was absent then must end absent, whatever the test did to it.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "HOME"})
            unsetenv(name);
        for (const auto& [name, value] : saved)
            setenv(name.c_str(), value.c_str(), 1);
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root);
    }
    std::string Made(const fs::path& relative) const {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << "[Main]\nLat=1\n";
        return (root / relative).string();
    }
    std::string At(const char* relative) const { return (root / relative).string(); }

    fs::path root;
    std::vector<std::pair<std::string, std::string>> saved;
};

TEST_F(Folder, FindOnPath) {
    const std::string tool = Made("bin/tool");
    Made("plain/tool");
    // Gives the execute bit to bin/tool alone. The search must therefore pass over a folder that
    // does not exist and plain/tool, which has the right name but cannot be run.
    fs::permissions(tool, fs::perms::owner_all);
    EXPECT_EQ(FindOnPath("tool", "/no/such:" + At("plain") + ":" + At("bin")), tool);
    EXPECT_EQ(FindOnPath("tool", At("plain")), "");
    EXPECT_EQ(FindOnPath("missing", At("bin")), "");
}

TEST_F(Folder, TheUsersFile) {
    EXPECT_EQ(UserSettingsPath(), At("home/.config/Lumitra/LumitraDemo.ini"));
    // The environment is read again at each call, so the answer follows this change at once.
    setenv("XDG_CONFIG_HOME", At("conf").c_str(), 1);
    EXPECT_EQ(UserSettingsPath(), At("conf/Lumitra/LumitraDemo.ini"));
    setenv("XDG_CONFIG_HOME", "relative/conf", 1); // not absolute: not used
    EXPECT_EQ(UserSettingsPath(), At("home/.config/Lumitra/LumitraDemo.ini"));
}

// An installed executable always uses the user's file, for root too; a default shipped in
// $XDG_CONFIG_DIRS is read until the user's file exists.
TEST_F(Folder, InstalledExecutable) {
    // Lays out an installed tree, with usr/share/lumitra next to usr/bin; PortableCopy makes no
    // such folder.
    fs::create_directories(root / "usr/share/lumitra");
    const std::string exe = Made("usr/bin/LumitraDemo");
    const std::string user = At("home/.config/Lumitra/LumitraDemo.ini");
    // Of the three entries, the relative one is dropped and the absolute ones keep their order,
    // even none, which does not exist. With the user's file in front, Read has three paths.
    setenv("XDG_CONFIG_DIRS", (At("none") + ":relative:" + At("xdg")).c_str(), 1);
    // The list is built once, before any settings file exists. SettingsFileToRead looks at the
    // disk at each call, so the same list gives different answers as files appear below.
    const TSettingsFiles files = SettingsFilesFor(exe);
    EXPECT_EQ(files.Write, user);
    EXPECT_EQ(files.Read, (std::vector<std::string>{user, At("none/Lumitra/LumitraDemo.ini"),
                                                    At("xdg/Lumitra/LumitraDemo.ini")}));
    EXPECT_EQ(SettingsFileToRead(files), user); // nothing shipped: the user's, missing
    const std::string shipped = Made("xdg/Lumitra/LumitraDemo.ini");
    EXPECT_EQ(SettingsFileToRead(files), shipped);
    Made("home/.config/Lumitra/LumitraDemo.ini");
    EXPECT_EQ(SettingsFileToRead(files), user);
    unsetenv("XDG_CONFIG_DIRS");
    // With the variable unset, /etc/xdg is the default, and it comes last because the user's file
    // leads the list.
    EXPECT_EQ(SettingsFilesFor(exe).Read.back(), "/etc/xdg/Lumitra/LumitraDemo.ini");
    EXPECT_EQ(SettingsFilesFor("").Write, user); // a path that is not known
}

// A portable copy keeps its file beside it while that folder or file may be written;
// otherwise the user's file, the one beside it read until the user's exists.
TEST_F(Folder, PortableCopy) {
    const std::string exe = Made("copy/LumitraDemo");
    const std::string beside = At("copy/LumitraDemo.ini");
    const std::string user = At("home/.config/Lumitra/LumitraDemo.ini");
    EXPECT_EQ(SettingsFilesFor(exe).Write, beside);
    EXPECT_EQ(SettingsFilesFor(exe).Read, std::vector<std::string>{beside});
    // Must come before the folder loses its write permission, or an ordinary user could not create
    // the file.
    Made("copy/LumitraDemo.ini");
    // Lets the other user used below pass through root to reach the copy.
    fs::permissions(root, fs::perms::all, fs::perm_options::add);
    // Both the folder and the file lose write permission, because either one being writable would
    // keep the settings beside the executable.
    fs::permissions(root / "copy", fs::perms::owner_read | fs::perms::owner_exec |
                                       fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(beside, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // As another user than root, for whom every folder may be written.
    // With XDG_CONFIG_HOME unset, then set.
    auto check = [&] {
        unsetenv("XDG_CONFIG_HOME");
        const TSettingsFiles files = SettingsFilesFor(exe);
        setenv("XDG_CONFIG_HOME", At("conf").c_str(), 1);
        const TSettingsFiles set = SettingsFilesFor(exe);
        const std::string mine = At("conf/Lumitra/LumitraDemo.ini");
        return files.Write == user && files.Read == std::vector<std::string>{user, beside} &&
               set.Write == mine && set.Read == std::vector<std::string>{mine, beside};
    };
    if (geteuid() != 0) {
        EXPECT_TRUE(check());
        return;
    }
    // Giving up root cannot be undone, so a child does it and the parent keeps its rights. The
    // group is changed before the user, as setgid would be refused afterwards. _exit leaves
    // without running the exit handlers copied from the test program.
    const pid_t pid = fork();
    if (pid == 0)
        _exit(setgid(65534) == 0 && setuid(65534) == 0 && check() ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal fails the test as well, as WIFEXITED is then false.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
