// The chart command in the process: its files, its messages and its exit statuses; a PNG read
// back with libpng, its sunrise where the almanac's record puts it.
#include "RunProgram.h"
#include "charts/u_ChartCli.h"
#include "charts/u_ChartData.h"
#include "charts/u_ChartDraw.h"
#include "charts/u_ChartLayout.h"
#include "options/u_Options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <png.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Gives each test an empty folder of its own and deletes it afterwards, so a test can compare the
// whole list of names in it. Most tests call the chart command in the process through RunCommand
// and check three things together: the exit status, the text of the messages and what the folder
// holds. The standard error test starts the built program instead, because it needs real streams.
class ChartCliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so the template has to be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/lumitra-chart-XXXXXX";
        Dir = mkdtemp(tmpl);
    }
    // The single quotes keep the path one word for the shell. A removal that fails also fails the
    // test.
    void TearDown() override { EXPECT_EQ(std::system(("rm -rf '" + Dir + "'").c_str()), 0); }

    // The names in the folder.
    std::vector<std::string> Files() const {
        // Dropping "." and ".." makes an empty folder an empty vector. readdir gives names in no
        // fixed order, so a test that expects several must sort them first. Names inside
        // subfolders are not listed.
        std::vector<std::string> names;
        DIR* d = opendir(Dir.c_str());
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
        return names;
    }
    std::string Dir;
};

// There is no --output here: each test adds its own, and the bad command line cases use the list
// as it stands to provoke the missing option's message.
const std::vector<std::string> London = {"--lat", "51.48N",        "--lon",  "0.01W",
                                         "--tz",  "Europe/London", "--date", "2025-06-21"};

// args is taken by value, so a shared list such as London stays unchanged, and calls can be nested
// to add options in steps.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Binary mode keeps a PNG's bytes exact. A file that can't be opened reads as an empty string, not
// as an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A PNG file's pixels as RGB, with its size.
struct TPixels {
    // A size of 0 by 0 marks a picture that could not be read.
    int Width = 0, Height = 0;
    std::vector<unsigned char> Rgb;
    // Rows lie one after another from the top, three bytes a pixel without padding: in a picture
    // 1200 wide, pixel (5, 2) starts at byte (2 * 1200 + 5) * 3 = 7215. The position is not
    // checked against the size.
    const unsigned char* At(int x, int y) const { return &Rgb[std::size_t((y * Width + x) * 3)]; }
};

// Reads in libpng's two steps: the header first, which gives the size, then the pixels converted
// to RGB. A failure in either step returns an empty TPixels, so callers check Width before they
// use At.
TPixels ReadPng(const std::string& path) {
    png_image image{};
    // libpng's simplified reader requires a zeroed structure with its version set before the first
    // call.
    image.version = PNG_IMAGE_VERSION;
    TPixels p;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return p;
    // The format must be set before the buffer is sized, since PNG_IMAGE_SIZE depends on it: 1200
    // by 600 in RGB takes 2,160,000 bytes.
    image.format = PNG_FORMAT_RGB;
    p.Rgb.resize(PNG_IMAGE_SIZE(image));
    // The row stride of 0 asks for tightly packed rows, which At relies on. Returning {} and not p
    // also drops the buffer that is already allocated.
    if (!png_image_finish_read(&image, nullptr, p.Rgb.data(), 0, nullptr))
        return {};
    p.Width = int(image.width);
    p.Height = int(image.height);
    return p;
}

// The tolerance holds for each channel separately: with 40, a channel of 200 accepts 160 to 240.
bool Near(const unsigned char* rgb, TChartColor c, int tolerance) {
    return std::abs(rgb[0] - c.R) <= tolerance && std::abs(rgb[1] - c.G) <= tolerance &&
           std::abs(rgb[2] - c.B) <= tolerance;
}

TEST_F(ChartCliTest, BadCommandLinesAreExit2WithOneLineAndNoFile) {
    const std::string out = Dir + "/chart.png";
    // Each case spoils one thing in an otherwise complete command line, so the message can be tied
    // to it. The width of 199 is one below the 200 that the standard error test draws with.
    struct {
        std::vector<std::string> Args;
        const char* Message;
    } const cases[] = {
        {With(London, {"--output", Dir + "/chart.jpg"}), "unknown picture format"},
        {With(London, {"--output", Dir + "/svg"}), "unknown picture format"},
        {With(London, {"--output", Dir + "/.png"}), "unknown picture format"},
        {London, "option '--output' is needed"},
        {With(London, {"--output", out, "--width", "199"}), "invalid size '199' for --width"},
        {With(London, {"--output", out, "--width", "10001"}), "invalid size '10001' for --width"},
        {With(London, {"--output", out, "--height", "150"}), "invalid size '150' for --height"},
        {With(London, {"--output", out, "--height", "6e2"}), "invalid size '6e2' for --height"},
        {With(London, {"--output", out, "--days", "0"}), "invalid count '0' for --days"},
        {With(London, {"--output", out, "--days", "3661"}), "invalid count '3661' for --days"},
        {With(London, {"--output", out, "--offset", "+01:00"}), "'--tz' and '--offset'"},
        {With(London, {"--output", out, "--time", "25:00"}), "invalid time '25:00'"},
        {With(London, {"--output", out, "--model", "fast"}), "unknown model 'fast'"},
        {{"--lat", "91", "--lon", "0", "--output", out}, "outside -90 to 90"},
        {{"--lon", "0", "--output", out}, "option '--lat' is needed"},
        {With(London, {"--output", out, "--colour", "red"}), "unknown option '--colour'"},
        {{"--lat", "0", "--lon", "0", "--offset", "+00:00", "--date", "9999-12-30", "--days", "3",
          "--output", out},
         "the almanac ends at 9999-12-30 at longitude 0 in zone +00:00: --days 3 from 9999-12-30 "
         "runs past it"},
    };
    for (const auto& c : cases) {
        const TRun run = RunCommand(RunChart, c.Args);
        EXPECT_EQ(run.Status, ExitCommandLineError) << c.Message;
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
        // The first line break must be the last character, which means exactly one line. An empty
        // text would pass here, as both sides become npos, but the check for the message has
        // already failed it.
        EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << run.Err;
        EXPECT_TRUE(Files().empty()) << c.Message;
    }
}

// A place written with the Arabic decimal separator (U+066B) draws the chart of the place
// written with ".", pixel for pixel.
TEST_F(ChartCliTest, ArabicDecimalSeparatorInThePlace) {
    const std::vector<std::string> day = {"--tz", "Europe/London", "--date", "2025-06-21"};
    const TRun plain =
        RunCommand(RunChart, With(With({"--lat", "51.5072", "--lon", "-0.1276"}, day),
                                  {"--output", Dir + "/a.png"}));
    ASSERT_EQ(plain.Status, 0) << plain.Err;
    // The second spelling also differs in using N and W for the signs and in joining the longitude
    // to its option with "=".
    const TRun typed =
        RunCommand(RunChart, With(With({"--lat", "51\u066B5072N", "--lon=0\u066B1276W"}, day),
                                  {"--output", Dir + "/b.png"}));
    EXPECT_EQ(typed.Status, 0) << typed.Err;
    const TPixels want = ReadPng(Dir + "/a.png"), got = ReadPng(Dir + "/b.png");
    // Two failed reads would compare equal, so the first picture must be shown to have pixels.
    ASSERT_GT(want.Width, 0);
    EXPECT_EQ(got.Width, want.Width);
    EXPECT_EQ(got.Height, want.Height);
    EXPECT_TRUE(got.Rgb == want.Rgb) << "the charts' pixels differ";
}

TEST_F(ChartCliTest, AFileThatCannotBeWrittenIsExit1AndLeavesNothing) {
    // A folder with a picture's name passes the check of the format and fails only when it is to
    // be written as a file.
    ASSERT_EQ(mkdir((Dir + "/folder.png").c_str(), 0755), 0);
    const std::pair<std::string, std::string> cases[] = {
        {Dir + "/missing/chart.png", "No such file or directory"},
        {Dir + "/folder.png", "Is a directory"},
    };
    for (const auto& [path, reason] : cases) {
        const TRun run = RunCommand(RunChart, With(London, {"--output", path}));
        EXPECT_EQ(run.Status, ExitConversionError) << path;
        EXPECT_EQ(run.Err, "Unable to write to " + path + ": " + reason + ".\n");
        // The exact list also rules out a partial or temporary file left beside the target.
        EXPECT_EQ(Files(), std::vector<std::string>{"folder.png"});
    }
    // A local time the clocks skip is no chart either.
    const TRun skipped = RunCommand(RunChart, {"--lat", "51.48N", "--lon", "0.01W", "--tz",
                                               "Europe/London", "--date", "2025-03-30", "--time",
                                               "01:30", "--output", Dir + "/skipped.png"});
    // On that date the clocks in London go from 01:00 straight to 02:00, so 01:30 never occurs.
    // The arguments are well formed, hence the status of a failed conversion and not of a bad
    // command line.
    EXPECT_EQ(skipped.Status, ExitConversionError);
    EXPECT_NE(skipped.Err.find("does not exist in Europe/London"), std::string::npos)
        << skipped.Err;
    EXPECT_EQ(Files(), std::vector<std::string>{"folder.png"});
}

TEST_F(ChartCliTest, AnExistingFileIsReplacedWhole) {
    const std::string path = Dir + "/chart.svg";
    { std::ofstream(path) << "old"; }
    ASSERT_EQ(RunCommand(RunChart, With(London, {"--output", path, "--days", "3"})).Status, ExitOk);
    const std::string svg = ReadFile(path);
    EXPECT_TRUE(svg.starts_with("<?xml")) << svg.substr(0, 40);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    // A temporary file left over from the replacement would show up as a second name.
    EXPECT_EQ(Files(), std::vector<std::string>{"chart.svg"});
}

// The chart is the precise model's unless --model classic is given, a day and a span alike
// (as PNG files, whose bytes are the picture's alone).
TEST_F(ChartCliTest, ThePreciseModelByDefault) {
    for (const char* days : {"1", "30"}) {
        // Each call writes to the same path and returns the bytes, so the pictures compared differ
        // in the model option alone.
        const auto picture = [&](const std::vector<std::string>& more) {
            const std::string path = Dir + "/chart.png";
            const TRun run =
                RunCommand(RunChart, With(With(London, {"--output", path, "--days", days}), more));
            EXPECT_EQ(run.Status, ExitOk) << run.Err;
            return ReadFile(path);
        };
        const std::string byDefault = picture({});
        EXPECT_EQ(byDefault, picture({"--model", "precise"})) << days;
        EXPECT_NE(byDefault, picture({"--model", "classic"})) << days;
    }
}

TEST_F(ChartCliTest, ThePngsSunriseLiesOnTheSunsCurve) {
    const std::string path = Dir + "/day.png";
    const TRun run = RunCommand(RunChart, With(London, {"--output", path}));
    ASSERT_EQ(run.Status, ExitOk) << run.Err;
    const TPixels png = ReadPng(path);
    // The positions below come from a layout of 1200 by 600, so they fit the picture only if it
    // has that size.
    ASSERT_EQ(png.Width, DefaultChartWidth);
    ASSERT_EQ(png.Height, DefaultChartHeight);
    // The sunrise of the day's record, where the layout's axes put its moment and the model's
    // sunrise altitude.
    const TChartPlace place{51.48, -0.01, *NamedZone("Europe/London"), TModel::Classic, ""};
    const TDayChartData data = ComputeDayChart(place, EncodeDate(2025, 6, 21), std::nullopt);
    const TBox plot = LayoutDayChart(data, 1200, 600, MeasureChartText).Plot;
    ASSERT_TRUE(data.Day.Sunrise.Morning);
    for (const TMaybeEvent& e : {data.Day.Sunrise.Morning, data.Day.Sunrise.Evening}) {
        // The axes give fractions of a pixel, and int() picks the pixel that contains the point.
        const int x = int(DayChartX(plot, data.Span, e->Time));
        const int y = int(DayChartY(plot, SunriseAltitudeOf(TModel::Classic)));
        EXPECT_TRUE(Near(png.At(x, y), SunColor, 40))
            << x << "," << y << ": " << int(png.At(x, y)[0]) << " " << int(png.At(x, y)[1]) << " "
            << int(png.At(x, y)[2]);
        // Well off the curve, at the same moment, it is not.
        EXPECT_FALSE(Near(png.At(x, y - 12), SunColor, 40));
        // Checking 12 pixels above and below shows that the colour belongs to the curve and not to
        // a larger area around it.
        EXPECT_FALSE(Near(png.At(x, y + 12), SunColor, 40));
    }
}

// The picture may not go where the messages go (the program's standard error): that is a bad
// command line, and the file keeps only the message. Standard output, where nothing but the
// usage goes, and the null device, which keeps nothing, are fine.
TEST_F(ChartCliTest, APictureThatIsStandardErrorIsExit2) {
    const std::string log = Dir + "/messages.png";
    const std::string printed = Dir + "/printed.png";
    // A picture's name ends in .png or .svg: the streams' own names are reached through links.
    const std::pair<const char*, const char*> links[] = {
        {"stderr.png", "/dev/stderr"}, {"fd2.svg", "/proc/self/fd/2"}, {"null.png", "/dev/null"}};
    // /proc/self is resolved by the process that opens the link, so these names mean the started
    // program's own standard error, not the test's.
    for (const auto& [name, target] : links)
        ASSERT_EQ(symlink(target, (Dir + "/" + name).c_str()), 0) << name;
    // The refused cases reach standard error through a link, as a pipe or as a file given by its
    // own name. The null device is accepted even when it is standard error as well.
    const struct {
        std::string Picture, Out, Err; // an empty Out or Err is a pipe
        int Status;
    } cases[] = {
        {Dir + "/stderr.png", "", log, ExitCommandLineError},
        {Dir + "/fd2.svg", "", log, ExitCommandLineError},
        {Dir + "/stderr.png", "", "", ExitCommandLineError},
        {log, "", log, ExitCommandLineError},
        {log, log, log, ExitCommandLineError},
        {printed, printed, "", ExitOk},
        {Dir + "/null.png", "", "/dev/null", ExitOk},
        {Dir + "/null.png", "", "", ExitOk},
    };
    for (const auto& c : cases) {
        const TRun run =
            RunProgram(LUMITRA_CHART_PATH,
                       With(London, {"--output", c.Picture, "--width", "200", "--height", "200"}),
                       {.OutputFile = c.Out, .ErrorFile = c.Err});
        // Messages come back through the pipe when no error file is given, and otherwise from that
        // file. /dev/null reads as empty, which suits its case.
        const std::string err = c.Err.empty() ? run.Err : ReadFile(c.Err);
        const std::string shown = c.Picture + " (out " + c.Out + ", err " + c.Err + ")";
        EXPECT_EQ(run.Status, c.Status) << shown << ": " << err;
        if (c.Status == ExitOk) {
            EXPECT_EQ(err, "") << shown;
            if (c.Picture == printed) {
                EXPECT_TRUE(ReadFile(printed).starts_with("\x89PNG")) << shown;
            }
        } else {
            // Comparing the whole text shows that no byte of a picture got into the messages.
            EXPECT_EQ(err, "the picture file '" + c.Picture +
                               "' is standard error, where the messages go\n")
                << shown;
        }
        // The next case must start without these files. Removing one that a case never made fails
        // harmlessly, so the result is ignored.
        std::remove(log.c_str());
        std::remove(printed.c_str());
    }
    std::vector<std::string> left = Files();
    std::sort(left.begin(), left.end());
    // The three links are still there after all the runs, with nothing new beside them.
    EXPECT_EQ(left, (std::vector<std::string>{"fd2.svg", "null.png", "stderr.png"}));
}

TEST_F(ChartCliTest, HelpNamesEveryOption) {
    const TRun run = RunCommand(RunChart, {"--help"});
    EXPECT_EQ(run.Status, ExitOk);
    EXPECT_EQ(run.Out, ChartUsageText);
    // This list is written by hand, so a new option is checked only once it is added here.
    for (const char* option : {"--lat", "--lon", "--tz", "--offset", "--date", "--days", "--time",
                               "--model", "--output", "--width", "--height", "--place", "--help"})
        EXPECT_NE(run.Out.find(option), std::string::npos) << option;
}

} // namespace
