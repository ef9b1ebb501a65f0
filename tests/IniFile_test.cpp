#include "platform/IniFile.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>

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
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(IniFileTest, WriteKeepsTheFileMode) {
    Put("[Main]\nLat=10\n");
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    TIniFile(path_).WriteString("Main", "Lat", "20");
    EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(IniFileTest, WritesThroughASymbolicLink) {
    const std::string real = dir_ + "/real.ini";
    std::ofstream(real) << "[Main]\nLat=1\n";
    fs::create_symlink(real, path_);
    TIniFile(path_).WriteString("Main", "Lat", "2");
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(TIniFile(real).ReadString("Main", "Lat", ""), "2");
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
    EXPECT_EQ(Content(), "\xEF\xBB\n[maiN\nLat=1\nLon=2\n");
    Put("[Main]\rLat=5\r");
    EXPECT_EQ(Read("Lat"), "DEF"); // a lone carriage return inside is no line break
}

} // namespace
