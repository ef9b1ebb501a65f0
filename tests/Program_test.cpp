#include "platform/Program.h"

#include <gtest/gtest.h>

namespace {

TEST(Program, SettingsFileBesideTheExecutable) {
    EXPECT_EQ(SettingsFilePath("/opt/lumitra/LumitraDemo"), "/opt/lumitra/LumitraDemo.ini");
    EXPECT_EQ(SettingsFilePath("C/LumitraDemo.exe"), "C/LumitraDemo.ini");
    EXPECT_EQ(SettingsFilePath("/a.b/LumitraDemo"), "/a.b/LumitraDemo.ini");
    EXPECT_EQ(SettingsFilePath("/x/my.demo.bin"), "/x/my.demo.ini");
}

TEST(Program, TitleIsTheNameWithTheRestInLowerCase) {
    EXPECT_EQ(ApplicationTitle("/opt/lumitra/LumitraDemo"), "Lumitrademo");
    EXPECT_EQ(ApplicationTitle("/a.b/LUMITRA.EXE"), "Lumitra");
    EXPECT_EQ(ApplicationTitle("/x/lumiTra"), "lumitra");
}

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
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("Program_test"), std::string::npos);
}

} // namespace
