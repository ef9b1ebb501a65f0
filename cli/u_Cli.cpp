/*
 * Makes the Moon and Sun report for one place and moment, as text or JSON, with a picture on
 * request. RunCliWithWindow works in two stages: the first parses the options and settles the zone
 * and the place, the second turns them into a local and a UTC moment, checks that against the
 * calendar, runs the chosen model and formats the result. ZoneOfOptions has to come before
 * ReadInputs, which needs either a zone or a fixed offset. The texts are left in out and err for
 * the caller, and the value returned is the exit status.
 */
#include "u_Cli.h"

#include "../options/u_SavedPlace.h"
#include "../options/u_ValueGrammar.h"
#include "../output/u_AlmanacOut.h"
#include "../output/u_Json.h"
#include "../output/u_Png.h"
#include "../output/u_ReportText.h"
#include "../platform/Program.h"
#include "../platform/TextConvert.h"
#include "../platform/TextFormat.h"
#include "../tools/u_CommonTools.h"
#include "../tools/u_DateTimeTools.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <unistd.h>

const char* const ProgramVersion = LUMITRA_VERSION;

const char* const UsageText =
    "Usage: lumitra [report] [--lat DEGREES] [--lon DEGREES] [--date DATE]\n"
    "               [--time HH:MM[:SS[.mmm]]] [--offset OFFSET | --tz ZONE]\n"
    "               [--model classic|precise] [--height METRES]\n"
    "               [--picture FILE.png] [--json] [--quiet]\n"
    "       lumitra almanac [--lat DEGREES --lon DEGREES] [options]\n"
    "                     (see lumitra almanac --help)\n"
    "       lumitra batch [--format json|csv] [--jobs N] < requests\n"
    "                     (see lumitra batch --help)\n"
    "       lumitra chart [--lat DEGREES --lon DEGREES] --output FILE.svg|FILE.png\n"
    "                     [options]  (see lumitra chart --help)\n"
    "       lumitra next EVENT... [--lat DEGREES --lon DEGREES] [options]\n"
    "                     (the next sunset, full moon, ...; see lumitra next --help)\n"
    "       lumitra wait EVENT [--shift DURATION] [options]  (sleeps until it;\n"
    "                     see lumitra wait --help)\n"
    "       lumitra poll [--lat DEGREES --lon DEGREES] [--at MOMENT]  (day or night\n"
    "                     now, a word and an exit status; see lumitra poll --help)\n"
    "       lumitra zones  (the names of the time zones; see lumitra zones --help)\n"
    "       lumitra --help | --version\n"
    "\n"
    "Prints the Moon and Sun reports of Lumitra Demo for one place and local moment,\n"
    "with the window's texts and its classic model by default. To plan by the real\n"
    "sky, use lumitra almanac: the precise model, to the second, by default.\n"
    "\n"
    "  --lat DEGREES      latitude, -90 to 90, north positive: 51.5, 51,5, 51.5N,\n"
    "                     N51.5, 51\u00B030'N, 51 30 0 N, 51:30:00N\n"
    "  --lon DEGREES      longitude, -180 to 180, east positive: -0.5, 0.5W,\n"
    "                     -0\u00B030', 0 30 0 W; without --lat and --lon the place the\n"
    "                     window keeps, else its default 53.0, 28.0\n"
    "  --date DATE        local date: YYYY-MM-DD (years 1 to 9999), today, tomorrow\n"
    "                     or yesterday (default today)\n"
    "  --time HH:MM[:SS[.mmm]]\n"
    "                     local time of day (default now)\n"
    "  --offset OFFSET    UTC offset: +03:00, -05:30, +0530, +5, 5 (east), Z, UTC,\n"
    "                     UTC+5:30; at most 18 hours (default the offset of the\n"
    "                     machine's zone at that local moment)\n"
    "  --tz ZONE          time zone by its IANA name, such as Europe/London, in any\n"
    "                     case: its offset at that local moment; not with --offset;\n"
    "                     --tz list prints the zones' names\n"
    "  --model MODEL      classic (the window's formulas, the default) or precise\n"
    "                     (the IAU's routines: the real sky to the second)\n"
    "  --height METRES    the place's height above the WGS84 ellipsoid for the\n"
    "                     precise model's topocentric Moon (default 0)\n"
    "  --picture FILE.png also write the Moon phase picture, 100 x 100, white\n"
    "                     transparent\n"
    "  --json             print one JSON object with every value as numbers\n"
    "  -q, --quiet        no line on standard error saying where a place left out\n"
    "                     came from\n"
    "  -h, --help         show this text\n"
    "  --version          show the program's version\n"
    "\n"
    "Each option may also be written --name=value; a value may begin with \"-\".\n"
    "The picture may not be the file that standard output or standard error goes to.\n"
    "Exit status: 0 done, 1 a local time that the zone skips or a picture that\n"
    "cannot be written, 2 a bad command line: an option or value that cannot be\n"
    "read or is out of its range (a value the window would refuse is named with the\n"
    "window's message), or a moment past the calendar's ends.\n";

namespace {

using TOptionRule = ::TOptionRule<TCliOptions>;

// A coordinate in the command line's grammar; one that the window would refuse too is
// refused with the window's message after the option's name.
double ReportCoordinate(const std::string& text, bool latitude) {
    const char* name = latitude ? "--lat" : "--lon";
    // Text outside the command line's grammar is tried with the window's reader merely for its
    // exception: the value is thrown away. If that reader accepts the text, control falls through
    // to ParseStrictCoordinate, which has the last word.
    if (!CoordinateOfText(text, latitude)) {
        try {
            (void)ParseCoordinate(text);
        } catch (const EConvertError& e) {
            throw ECommandLineError(std::string(name) + ": " + ErrorReportText(e.what()));
        }
    }
    return ParseStrictCoordinate(text, latitude, name);
}

// An offset in the command line's grammar, with the window's message for one it would refuse.
long ReportOffset(const std::string& text) {
    // The same two steps as for a coordinate. The result is in seconds, positive east of UTC:
    // ReadInputs divides it by 3600 for hours and by 86400 for days, so +03:00 is 10800, or 3
    // hours, or 0.125 of a day.
    if (!OffsetOfText(text)) {
        try {
            (void)TextToUtcOffset(TrimBlanksAndControls(text));
        } catch (const EConvertError& e) {
            throw ECommandLineError("--offset: " + ErrorReportText(e.what()));
        }
    }
    return ParseStrictOffset(text);
}

// The rules for --lat, --lon and --offset go through the helpers above for the window's messages.
// --tz just stores its text: the zone is looked up later in ZoneOfOptions, because the text may
// also ask for the list of zones.
const TOptionRule OptionRules[] = {
    {"--lat", true,
     [](TCliOptions& o, const std::string& v) { o.Lat = ReportCoordinate(v, true); }},
    {"--lon", true,
     [](TCliOptions& o, const std::string& v) { o.Lon = ReportCoordinate(v, false); }},
    {"--date", true, [](TCliOptions& o, const std::string& v) { o.Date = ParseDateChoice(v); }},
    {"--time", true, [](TCliOptions& o, const std::string& v) { o.Time = ParseTimeText(v); }},
    {"--offset", true, [](TCliOptions& o, const std::string& v) { o.Offset = ReportOffset(v); }},
    {"--tz", true, [](TCliOptions& o, const std::string& v) { o.Tz = v; }},
    {"--model", true, [](TCliOptions& o, const std::string& v) { o.Model = ParseModel(v); }},
    {"--height", true, [](TCliOptions& o, const std::string& v) { o.Height = ParseHeight(v); }},
    {"--picture", true,
     [](TCliOptions& o, const std::string& v) {
         // An empty name means "no picture" to RunCliPass and RunCliWithWindow, so it is refused
         // here; otherwise the option would be dropped without a word.
         if (v.empty())
             throw ECommandLineError("option '--picture' needs a file name");
         o.Picture = v;
     }},
    {"--json", false, [](TCliOptions& o, const std::string&) { o.Json = true; }},
    {"--quiet", false, [](TCliOptions& o, const std::string&) { o.Quiet = true; }, "-q"},
    {"--help", false, [](TCliOptions& o, const std::string&) { o.Help = true; }, "-h"},
    {"--version", false, [](TCliOptions& o, const std::string&) { o.Version = true; }},
};

} // namespace

TCliOptions ParseCommandLine(const std::vector<std::string>& args) {
    TCliOptions options = ParseOptions<TCliOptions>(args, std::span(OptionRules), "lumitra --help");
    // Checked after the whole line is parsed, so the order of the two options does not matter. A
    // request for the zone list is let through, since it computes no moment and the offset plays
    // no part.
    if (options.Tz && options.Offset && !AsksZoneList(options.Tz))
        throw ECommandLineError("options '--tz' and '--offset' cannot be given together");
    return options;
}

std::optional<TZone> ZoneOfOptions(const TCliOptions& options) {
    // No zone is the sign for ReadInputs to take options.Offset, which is known to hold a value
    // here.
    if (options.Offset)
        return std::nullopt;
    return ZoneOfChoice(std::nullopt, options.Tz);
}

// Settles the local date and time first, then the offset in force at that moment, and last the UTC
// moment. Either zone or options.Offset must hold a value, since one of the two is dereferenced
// without a test. utcNow counts only where the date or the time comes from the clock, so the
// caller may pass 0 when both are given in full.
TCliInput ReadInputs(const TCliOptions& options, TDateTime utcNow,
                     const std::optional<TZone>& zone) {
    // Now as the zone's clock reads it; with a fixed offset as the machine's reads it, as the
    // window takes it.
    const bool dateGiven = options.Date && options.Date->Date;
    TDateTime now = utcNow;
    // A TDateTime counts days, hence the division: an offset of 10800 seconds adds 0.125. The
    // machine's zone is not looked up when nothing is taken from the clock.
    if (!dateGiven || !options.Time)
        now += OffsetSecondsAt(zone ? *zone : MachineZone(), utcNow) / 86400.0;
    // A day counted from today ("today", "tomorrow") counts in the offset given, as the
    // almanac's does; a date left out is the machine's clock's, as the window takes it.
    const TDateTime today = options.Date && options.Offset
                                ? DayStart(utcNow + *options.Offset / 86400.0)
                                : DayStart(now);
    // A date option holds either a fixed day or a number of days from today; with no option at all
    // that number is 0.
    const TDateTime date =
        dateGiven ? *options.Date->Date : today + (options.Date ? options.Date->FromToday : 0);
    const TDateTime time = options.Time.value_or(TimeOfDayPart(now));
    // Each value gives just its own half, so a time of day in the date or a day in the time cannot
    // shift the moment: day 45809 and time 0.75 make 45809.75, which is 18:00 on that day.
    const TDateTime local = DayStart(date) + TimeOfDayPart(time);
    // The offset as the window reads its text: the zone's in force at the local moment, or
    // the one given, in the window's "+HH:MM".
    const double offsetHours =
        zone ? OffsetSecondsAt(*zone, UtcOfLocalOrError(*zone, local)) / 3600.0
             : *options.Offset / 3600.0;
    TPassInputs pass{};
    // RunCliWithWindow has already set both coordinates from ChosenPlace; the window's default
    // texts serve where they are still empty.
    pass.Lat = options.Lat.value_or(ParseCoordinate(WindowDefaultLat));
    pass.Lon = options.Lon.value_or(ParseCoordinate(WindowDefaultLon));
    // In hours from here on. The trip through text keeps what that text can express, and the UTC
    // moment is computed from the result, so it agrees with the offset that the report is given.
    // This line must therefore stay before the next.
    pass.Offset = TextToUtcOffset(UtcOffsetToText(offsetHours));
    pass.Utc = LocalToUtc(local, pass.Offset);
    return {pass, local, zone ? zone->Name : ""};
}

namespace {

// A picture written into the file that standard output goes to would be mixed into the
// report, and into that of standard error with the messages.
const TStandardStream ReportStreams[] = {
    {STDOUT_FILENO, "standard output", "the report goes"},
    {STDERR_FILENO, "standard error", "the messages go"},
};

// "YYYY-MM-DD HH:MM:SS" of a local moment.
std::string MomentText(TDateTime local) {
    // Parts of a second are not printed, so a moment given with milliseconds appears here without
    // them.
    const TDateTimeFields f = DecodeDateTime(local);
    char text[40];
    const std::string date = DateText(DayStart(local));
    std::snprintf(text, sizeof text, "%s %02d:%02d:%02d", date.c_str(), f.Hour, f.Minute, f.Second);
    return text;
}

// Whether the report can show every moment of the local day (its midnight as a day count)
// at the offset (days east of UTC).
bool WholeDayWithinCalendar(TDateTime day, double offset, double lon, bool precise) {
    // The finest step that --time accepts. The day's last moment is its midnight plus one day less
    // this, 23:59:59.999, so the next midnight need not lie within the calendar. Testing the two
    // ends is enough as long as the calendar is one unbroken stretch. Subtracting the offset turns
    // local time into UTC.
    constexpr double Millisecond = 1.0 / 86400000;
    return PassWithinCalendar(day - offset, lon, precise) &&
           PassWithinCalendar(day + 1 - Millisecond - offset, lon, precise);
}

// Empty where the report can show the moment; else the message that it lies past the end (or
// before the start) of the calendar, naming the last (or first) local day whose every moment
// the report can show at the place's longitude and the moment's offset.
std::string CalendarEndMessage(const TCliInput& in, bool precise) {
    const TPassInputs& p = in.Pass;
    if (PassWithinCalendar(p.Utc, p.Lon, precise))
        return "";
    // The moment is already known to lie outside the calendar, and day 0 of the count lies inside
    // it, so the sign tells which end was passed.
    const bool pastEnd = p.Utc > 0;
    TDateTime day = DayStart(in.Local);
    // Walks back into the calendar from the moment's own day, which may fit in part: the offset
    // and the longitude can put the limit in the middle of a local day. Eight steps at most keep
    // the loop finite. p.Offset is in hours, so dividing by 24 gives the days that
    // WholeDayWithinCalendar expects.
    for (int i = 0; i < 8 && !WholeDayWithinCalendar(day, p.Offset / 24, p.Lon, precise); ++i)
        day += pastEnd ? -1 : 1;
    const std::string zone = in.Zone.empty() ? UtcOffsetToText(p.Offset) : in.Zone;
    // The middle of the sentence, up to and including the refused moment, so that the two messages
    // differ just in their opening and closing words.
    const std::string where = DateText(day) + " at longitude " + NumberText(p.Lon) + " in zone " +
                              OneLine(zone) + ": " + MomentText(in.Local);
    return pastEnd ? "the report's last whole day is " + where + " is past it"
                   : "the report's first whole day is " + where + " is before it";
}

} // namespace

// picture is handed on only if a file was named; otherwise the pass gets a null pointer. The
// height goes to the precise pass alone, so --height changes nothing in a classic report.
TPassResult RunCliPass(const TCliOptions& options, const TPassInputs& in, TImageControl& picture) {
    TImageControl* paintOn = options.Picture.empty() ? nullptr : &picture;
    return options.Model == TModel::Precise ? RunPrecisePass(in, options.Height, paintOn)
                                            : RunPass(in, paintOn);
}

int RunCli(const std::vector<std::string>& args, std::string& out, std::string& err) {
    return RunCliWithWindow(args, out, err, "");
}

int RunCliWithWindow(const std::vector<std::string>& args, std::string& out, std::string& err,
                     const std::string& windowPath) {
    TCliOptions options;
    std::optional<TZone> zone;
    std::string note;
    try {
        options = ParseCommandLine(args);
        // Help, version and the zone list need neither place, zone nor picture, so a problem with
        // one of those cannot keep them from being shown.
        if (!options.Help && !options.Version && !AsksZoneList(options.Tz)) {
            CheckPictureIsNoStream(options.Picture, ReportStreams);
            zone = ZoneOfOptions(options);
            const TChosenPlace place = ChosenPlace(options.Lat, options.Lon, windowPath, true);
            options.Lat = place.Lat;
            options.Lon = place.Lon;
            // Kept apart from err until this stage has succeeded, so that a bad command line
            // reports its own line without the note.
            note = options.Quiet ? "" : PlaceNote(place);
        }
    } catch (const ECommandLineError& e) {
        err = OneLine(e.what()) + "\n";
        return ExitCommandLineError;
    }
    // Tested before the zone list, and help before the version: with --help, --version and --tz
    // list together the usage is shown.
    if (options.Help || options.Version) {
        out = options.Help ? UsageText : std::string("lumitra ") + ProgramVersion + "\n";
        return ExitOk;
    }
    if (AsksZoneList(options.Tz))
        return ZoneList(out, err);
    // From here err starts with the note about the place. A moment outside the calendar replaces
    // it, while a later failure is added after it.
    err = note;
    try {
        // The clock only when the date or time is left out.
        const TDateTime now = options.Date && options.Date->Date && options.Time ? 0 : UtcNow();
        const TCliInput in = ReadInputs(options, now, zone);
        // Comes before the pass, so that a moment outside the calendar ends as a bad command line
        // with the nearest usable day named, and no work is spent on it.
        if (const std::string end = CalendarEndMessage(in, options.Model == TModel::Precise);
            !end.empty()) {
            err = end + "\n"; // a bad command line is its one line
            return ExitCommandLineError;
        }
        // Made even when no picture was asked for; RunCliPass then leaves it unpainted and it is
        // not written.
        TMemoryImage picture(PictureSize, PictureSize);
        const TPassResult result = RunCliPass(options, in.Pass, picture);
        std::string text = options.Json ? ReportJson(in.Pass, in.Local, result.Moon, result.Sun,
                                                     in.Zone, ModelName(options.Model))
                                        : ReportText(result, in.Pass.Offset);
        if (!options.Picture.empty())
            WritePicture(picture.Picture, options.Picture);
        // Set last, after the picture is written: if WritePicture throws, out is left as it was
        // and the caller gets the failure without a report.
        out = std::move(text);
        return ExitOk;
    } catch (const std::exception& e) {
        // Also reached when ReadInputs throws, as for a local time that the zone skips. Being
        // added to err, the message follows the note, so there can be two lines.
        err += OneLine(ErrorReportText(e.what())) + "\n";
        return ExitConversionError;
    }
}
