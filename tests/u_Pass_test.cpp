/*
 * Checks that a calculation pass hands on its results in a fixed order and that they equal the
 * reports and picture made directly. A recorder supplies the callbacks and the image control, logs
 * a step for each call and turns the records into text. The tests cover a full pass, one that
 * raises an error in the Sun part, and one with the optional outputs left out.
 */
#include "ExpectConvertError.h"
#include "platform/TextConvert.h"
#include "reports/u_Moon.h"
#include "reports/u_Pass.h"
#include "reports/u_Sun.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Records what the pass hands on, in order.
struct TRecorder {
    std::vector<std::string> Steps;
    std::string Moon, Sun;
    // Read when a callback runs, so it has to be set before the pass starts.
    double Offset = 0;

    struct TImage : TMemoryImage {
        // Copying a recorder would leave the copy's image logging to the original.
        TRecorder& Owner;
        explicit TImage(TRecorder& owner) : TMemoryImage(100, 100), Owner(owner) {}
        void SetPicture(const TBitmap& b) override {
            Owner.Steps.push_back("picture");
            TMemoryImage::SetPicture(b);
        }
    } Image{*this};

    // The callbacks capture this and Picture points at Image, so the recorder must outlive the
    // output.
    TPassOutput Output() {
        return {
            .BeginMoon = [this] { Steps.push_back("begin moon"); },
            .Moon =
                [this](const TMoonRecord& m) {
                    Steps.push_back("moon"), Moon = MoonReport(m, Offset);
                },
            .Picture = &Image,
            .BeginSun = [this] { Steps.push_back("begin sun"); },
            .Sun =
                [this](const TSunRecord& s) { Steps.push_back("sun"), Sun = SunReport(s, Offset); },
        };
    }
};

TEST(CalculationPass, MoonThenPictureThenSun) {
    // 0.6 of a day is 14:24 local, hence 12:24 UTC at +02:00.
    const TPassInputs in = ReadPassInputs("52.52", "13.405", 45464, 0.6, "+02:00");
    TRecorder r;
    r.Offset = in.Offset;
    RunCalculationPass(in, r.Output());
    EXPECT_EQ(r.Steps,
              (std::vector<std::string>{"begin moon", "moon", "picture", "begin sun", "sun"}));
    EXPECT_EQ(r.Moon, MoonReport(in.Utc, in.Offset, in.Lat, in.Lon));
    EXPECT_EQ(r.Sun, SunReport(in.Utc, in.Offset, in.Lat, in.Lon));
    TMemoryImage alone(100, 100);
    DrawMoonPhase(alone, in.Utc, in.Lat, in.Lon);
    EXPECT_EQ(r.Image.Picture.Pixels(), alone.Picture.Pixels());
    EXPECT_TRUE(r.Image.Transparent);
}

// At the end of the calendar the Sun record fails: what came before stays handed on.
TEST(CalculationPass, FailureKeepsWhatCameBefore) {
    // This date starts at Julian day 5373483.5 and ends at 5373484.5, so the 5373484.93 in the
    // message lies past it.
    const TPassInputs in = ReadPassInputs("53", "28", EncodeDate(9999, 12, 31), 0.99, "+00:00");
    TRecorder r;
    EXPECT_TRUE(RaisesConvertError([&] { RunCalculationPass(in, r.Output()); },
                                   "5373484.93 Julian cannot be represented as a DateTime"));
    EXPECT_EQ(r.Steps, (std::vector<std::string>{"begin moon", "moon", "picture", "begin sun"}));
    EXPECT_FALSE(r.Moon.empty());
}

// Without an image control the pass still makes both records.
TEST(CalculationPass, BeginningsAndPictureMayBeLeftOut) {
    // The empty offset gives 0, matching the recorder's default.
    const TPassInputs in = ReadPassInputs("0", "0", 45464, 0.5, "");
    TRecorder r;
    TPassOutput out = r.Output();
    out.BeginMoon = nullptr;
    out.Picture = nullptr;
    out.BeginSun = nullptr;
    RunCalculationPass(in, out);
    EXPECT_EQ(r.Steps, (std::vector<std::string>{"moon", "sun"}));
    EXPECT_EQ(r.Moon, MoonReport(in.Utc, in.Offset, in.Lat, in.Lon));
}

} // namespace
