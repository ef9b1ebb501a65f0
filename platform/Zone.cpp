#include "Zone.h"

#include "TextFormat.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string LocalText(TDateTime local) {
    const TDateTimeFields f = DecodeDateTime(local);
    return Format("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", f.Year, f.Month, f.Day, f.Hour, f.Minute,
                  f.Second);
}

std::string ClockText(TDateTime local) {
    const TDateTimeFields f = DecodeDateTime(local);
    return Format("%.2d:%.2d", f.Hour, f.Minute);
}

using TSeconds = std::int64_t;

// 1970-01-01 as a day count.
constexpr double UnixEpochDays = 25569.0;

// A moment as whole seconds since 1970 and the milliseconds after them.
struct TSplit {
    TSeconds Seconds;
    double Milliseconds;
};

TSplit SplitOf(TDateTime v) {
    const double ms = std::nearbyint((v - UnixEpochDays) * MillisecondsPerDay);
    const double seconds = std::floor(ms / 1000);
    return {TSeconds(seconds), ms - seconds * 1000};
}

TDateTime MomentOf(TSeconds seconds, double milliseconds = 0) {
    return UnixEpochDays + (double(seconds) * 1000 + milliseconds) / MillisecondsPerDay;
}

bool IsZoneNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-' || c == '+' || c == '/';
}

// Names of the database's shape: parts of the allowed characters joined by "/", none empty,
// none "." or "..", so that no name reaches a file outside the zone folder.
// Files of the zone folder that are no zone of the database: the machine's zone, the rules
// for POSIX strings, the placeholder zone, and the zones that count leap seconds.
bool IsNotAZone(const std::string& name) {
    return name == "localtime" || name == "posixrules" || name == "Factory" ||
           name.starts_with("right/");
}

bool IsZoneName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name.front() == '/' || name.back() == '/' ||
        IsNotAZone(name))
        return false;
    std::size_t begin = 0;
    while (begin <= name.size()) {
        std::size_t end = name.find('/', begin);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(begin, end - begin);
        if (part.empty() || part == "." || part == "..")
            return false;
        for (char c : part)
            if (!IsZoneNameChar(c))
                return false;
        begin = end + 1;
    }
    return true;
}

// ---- the names of the database's zones

bool IsRegularFile(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The words of a line split at blanks and tabs.
std::vector<std::string> WordsOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The zones ("Z NAME ...") and links ("L TARGET NAME") of a tzdata.zi.
std::vector<std::string> NamesOfZi(std::istream& in) {
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> w = WordsOf(line);
        if (w.size() >= 2 && w[0] == "Z")
            names.push_back(w[1]);
        else if (w.size() >= 3 && w[0] == "L")
            names.push_back(w[2]);
    }
    return names;
}

// The third field of each line of a zone1970.tab or zone.tab that is no comment.
std::vector<std::string> NamesOfTab(std::istream& in) {
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line.front() == '#')
            continue;
        const std::vector<std::string> w = WordsOf(line);
        if (w.size() >= 3)
            names.push_back(w[2]);
    }
    return names;
}

// A zone file begins with the magic "TZif".
bool IsZoneFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    return in.read(magic, 4) && std::string(magic, 4) == "TZif";
}

// The zone files under the folder, posix/ and right/ left out.
std::vector<std::string> NamesOfFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                        error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const std::string name = it->path().lexically_relative(folder).generic_string();
        if (it.depth() == 0 && (name == "posix" || name == "right")) {
            it.disable_recursion_pending();
            continue;
        }
        std::error_code statError;
        if (it->is_regular_file(statError) && IsZoneFile(it->path()))
            names.push_back(name);
    }
    return names;
}

// The names the folder's own lists give, or none when it has no list.
std::optional<std::vector<std::string>> ListedNames(const std::string& folder) {
    if (std::ifstream zi(folder + "/tzdata.zi"); zi)
        return NamesOfZi(zi);
    for (const char* tab : {"/zone1970.tab", "/zone.tab"})
        if (std::ifstream in(folder + tab); in) {
            std::vector<std::string> names = NamesOfTab(in);
            names.push_back("UTC");
            return names;
        }
    return std::nullopt;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool SameWithoutCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

// ---- the machine's zone, through the C library

long MachineOffsetAt(TSeconds t) {
    const std::time_t tt = std::time_t(t);
    std::tm local{};
    if (localtime_r(&tt, &local) == nullptr)
        return 0;
    return local.tm_gmtoff;
}

// The UTC second at which the offset changes between two seconds of different offsets.
TSeconds MachineChangeBetween(TSeconds before, TSeconds after) {
    const long first = MachineOffsetAt(before);
    while (after - before > 1) {
        const TSeconds middle = before + (after - before) / 2;
        (MachineOffsetAt(middle) == first ? before : after) = middle;
    }
    return after;
}

// The local reading in seconds since 1970 as if it were UTC.
TSeconds ReadingOf(TSeconds t) {
    return t + MachineOffsetAt(t);
}

// The candidates are the reading less the offsets in force a day before and a day after it
// (different where the clocks change near it) and mktime's own answer, the hour flag left to
// the C library; those whose local reading is the one asked for are its moments.
TLocalMoment MachineUtcOfLocal(TDateTime local) {
    const TSplit reading = SplitOf(local);
    const long before = MachineOffsetAt(reading.Seconds - 86400);
    const long after = MachineOffsetAt(reading.Seconds + 86400);
    const TSeconds early = reading.Seconds - std::max(before, after);
    const TSeconds late = reading.Seconds - std::min(before, after);
    std::tm fields{};
    const std::time_t whole = std::time_t(reading.Seconds);
    gmtime_r(&whole, &fields);
    fields.tm_isdst = -1;
    const TSeconds made = TSeconds(mktime(&fields));

    TSeconds first = LLONG_MAX;
    for (const TSeconds t : {early, made, late})
        if (ReadingOf(t) == reading.Seconds)
            first = std::min(first, t);
    if (first == LLONG_MAX)
        return {TLocalKind::Skipped, MomentOf(MachineChangeBetween(early, late))};
    const bool twice = early != late && ReadingOf(early) == reading.Seconds &&
                       ReadingOf(late) == reading.Seconds;
    return {twice ? TLocalKind::Repeated : TLocalKind::Unique,
            MomentOf(first, reading.Milliseconds)};
}

std::string MachineZoneName() {
    const char* tz = std::getenv("TZ");
    if (tz != nullptr && *tz != '\0')
        return *tz == ':' ? std::string(tz + 1) : std::string(tz);
    char target[PATH_MAX];
    const ssize_t n = readlink("/etc/localtime", target, sizeof target - 1);
    if (n > 0) {
        const std::string link(target, std::size_t(n));
        const std::size_t at = link.find("zoneinfo/");
        if (at != std::string::npos)
            return link.substr(at + 9);
    }
    return "localtime";
}

// ---- named zones, through cctz

using TTimePoint = cctz::time_point<cctz::seconds>;

TTimePoint PointOf(TSeconds t) {
    return TTimePoint(cctz::seconds(t));
}

TSeconds SecondsOf(const TTimePoint& p) {
    return TSeconds(p.time_since_epoch().count());
}

TLocalMoment NamedUtcOfLocal(const cctz::time_zone& rules, TDateTime local) {
    const TSplit reading = SplitOf(local);
    const TDateTimeFields f = DecodeDateTime(MomentOf(reading.Seconds));
    const cctz::civil_second civil(f.Year, f.Month, f.Day, f.Hour, f.Minute, f.Second);
    const cctz::time_zone::civil_lookup found = rules.lookup(civil);
    switch (found.kind) {
    case cctz::time_zone::civil_lookup::SKIPPED:
        return {TLocalKind::Skipped, MomentOf(SecondsOf(found.trans))};
    case cctz::time_zone::civil_lookup::REPEATED:
        return {TLocalKind::Repeated, MomentOf(SecondsOf(found.pre), reading.Milliseconds)};
    default:
        return {TLocalKind::Unique, MomentOf(SecondsOf(found.pre), reading.Milliseconds)};
    }
}

// 400 Gregorian years in seconds: a zone's rule for the future repeats over them.
constexpr TSeconds FourCenturies = 146097LL * 86400;

// The UTC second of a change found from a transition.
TSeconds ChangeSecond(const cctz::time_zone& rules, const cctz::time_zone::civil_transition& c) {
    return SecondsOf(rules.lookup(c.to).trans);
}

// The zone's first change after second t, or an earlier second at which it keeps its offset
// still; none when it never changes again. cctz lists a zone's changes only so far, 400 years
// past the end of its file for a zone with a rule for the future, and its lookups beyond the
// last one repeat the list every 400 years. A second past the list takes its next change
// from as many 400 years back as bring it within the list. For a zone without such a rule
// that finds a past change, 400 years on, where the zone keeps its offset: early, not wrong.
std::optional<TSeconds> NextChangeAfter(const cctz::time_zone& rules, TSeconds t) {
    cctz::time_zone::civil_transition change{};
    if (rules.next_transition(PointOf(t), &change))
        return ChangeSecond(rules, change);
    cctz::time_zone::civil_transition last{};
    if (!rules.prev_transition(PointOf(t), &last))
        return std::nullopt;
    const TSeconds shift = ((t - ChangeSecond(rules, last)) / FourCenturies + 1) * FourCenturies;
    if (!rules.next_transition(PointOf(t - shift), &change))
        return std::nullopt;
    return ChangeSecond(rules, change) + shift;
}

} // namespace

std::optional<TZone> NamedZone(const std::string& name) {
    TZone zone;
    zone.Kind = TZoneKind::Named;
    zone.Name = name;
    if (!IsZoneName(name) || !cctz::load_time_zone(name, &zone.Rules))
        return std::nullopt;
    return zone;
}

std::string ZoneFolder() {
    const char* dir = std::getenv("TZDIR");
    return dir != nullptr && *dir != '\0' ? std::string(dir) : std::string("/usr/share/zoneinfo");
}

std::vector<std::string> ZoneNamesIn(const std::string& folder) {
    std::optional<std::vector<std::string>> listed = ListedNames(folder);
    std::vector<std::string> names;
    if (listed) {
        for (std::string& name : *listed)
            if (IsZoneName(name) && IsRegularFile(folder + "/" + name))
                names.push_back(std::move(name));
    } else {
        for (std::string& name : NamesOfFolder(folder))
            if (IsZoneName(name))
                names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::optional<std::string> ZoneNameOfAnyCase(const std::string& name,
                                             const std::vector<std::string>& names) {
    std::optional<std::string> found;
    for (const std::string& n : names)
        if (SameWithoutCase(n, name)) {
            if (found)
                return std::nullopt;
            found = n;
        }
    return found;
}

int NameDistance(const std::string& a, const std::string& b) {
    // The distance of the optimal string alignment, row by row over b.
    const std::size_t m = b.size();
    std::vector<int> before(m + 1), previous(m + 1), row(m + 1);
    for (std::size_t j = 0; j <= m; ++j)
        previous[j] = int(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = int(i);
        for (std::size_t j = 1; j <= m; ++j) {
            const bool same = LowerAscii(a[i - 1]) == LowerAscii(b[j - 1]);
            row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
            if (i > 1 && j > 1 && LowerAscii(a[i - 1]) == LowerAscii(b[j - 2]) &&
                LowerAscii(a[i - 2]) == LowerAscii(b[j - 1]))
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        before.swap(previous);
        previous.swap(row);
    }
    return previous[m];
}

std::optional<std::string> NearZoneName(const std::string& name,
                                        const std::vector<std::string>& names) {
    const int bound = std::min<int>(2, int(name.size() / 3));
    std::optional<std::string> nearest;
    int best = bound + 1;
    for (const std::string& n : names) {
        const std::size_t gap = n.size() > name.size() ? n.size() - name.size()
                                                       : name.size() - n.size();
        if (gap >= std::size_t(best))
            continue;
        const int d = NameDistance(name, n);
        if (d < best) {
            best = d;
            nearest = n;
        }
    }
    return nearest;
}

TZone FixedZone(long seconds, const std::string& name) {
    TZone zone;
    zone.Kind = TZoneKind::Fixed;
    zone.Name = name;
    zone.FixedSeconds = seconds;
    return zone;
}

TZone MachineZone() {
    TZone zone;
    zone.Kind = TZoneKind::Machine;
    zone.Name = MachineZoneName();
    return zone;
}

long OffsetSecondsAt(const TZone& zone, TDateTime utc) {
    switch (zone.Kind) {
    case TZoneKind::Fixed:
        return zone.FixedSeconds;
    case TZoneKind::Named:
        return zone.Rules.lookup(PointOf(SplitOf(utc).Seconds)).offset;
    default:
        return MachineOffsetAt(SplitOf(utc).Seconds);
    }
}

TOffsetSpan OffsetSpanAt(const TZone& zone, TDateTime utc) {
    constexpr double Ever = 1e9; // days: later than any moment
    switch (zone.Kind) {
    case TZoneKind::Fixed:
        return {zone.FixedSeconds, -Ever, Ever};
    case TZoneKind::Named: {
        const TSeconds t = SplitOf(utc).Seconds;
        const long offset = zone.Rules.lookup(PointOf(t)).offset;
        const std::optional<TSeconds> next = NextChangeAfter(zone.Rules, t);
        return {offset, utc, next ? std::max(utc, MomentOf(*next)) : Ever};
    }
    default:
        return {OffsetSecondsAt(zone, utc), utc, utc};
    }
}

TLocalMoment UtcOfLocal(const TZone& zone, TDateTime local) {
    switch (zone.Kind) {
    case TZoneKind::Fixed:
        return {TLocalKind::Unique, local - double(zone.FixedSeconds) / 86400.0};
    case TZoneKind::Named:
        return NamedUtcOfLocal(zone.Rules, local);
    default:
        return MachineUtcOfLocal(local);
    }
}

std::string OffsetText(long seconds) {
    const long a = seconds < 0 ? -seconds : seconds;
    std::string text(1, seconds < 0 ? '-' : '+');
    const auto two = [&](long v) {
        text += char('0' + v / 10 % 10);
        text += char('0' + v % 10);
    };
    if (a / 3600 >= 100)
        text += std::to_string(a / 3600 / 100);
    two(a / 3600);
    text += ':';
    two(a / 60 % 60);
    if (a % 60 != 0) {
        text += ':';
        two(a % 60);
    }
    return text;
}

TDateTime UtcOfLocalOrError(const TZone& zone, TDateTime local) {
    const TLocalMoment m = UtcOfLocal(zone, local);
    if (m.Kind != TLocalKind::Skipped)
        return m.Utc;
    // The clocks read the offset before the change up to it, and the one after from it on.
    const TDateTime second = 1.0 / 86400;
    const TDateTime before = m.Utc + OffsetSecondsAt(zone, m.Utc - second) / 86400.0;
    const TDateTime after = m.Utc + OffsetSecondsAt(zone, m.Utc) / 86400.0;
    // A jump of whole days (Samoa's, across the date line) names the dates too.
    const bool sameDay = DayStart(before) == DayStart(after);
    throw std::runtime_error("the local time " + LocalText(local) + " does not exist in " +
                             zone.Name + ": the clocks go from " +
                             (sameDay ? ClockText(before) : LocalText(before).substr(0, 16)) +
                             " to " +
                             (sameDay ? ClockText(after) : LocalText(after).substr(0, 16)) +
                             (sameDay ? " that day" : ""));
}
