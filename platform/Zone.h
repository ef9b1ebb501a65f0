// Time zones as the command line knows them: a fixed offset, a zone of the system's zone
// database by its IANA name (read with cctz, only the zone asked for), or the machine's zone
// by the C library's rules (the TZ variable, POSIX rule strings included, else
// /etc/localtime). Nothing here sets TZ.
#pragma once

#include "DateTime.h"

#include <cctz/time_zone.h>
#include <optional>
#include <string>
#include <vector>

enum class TZoneKind { Fixed, Named, Machine };

struct TZone {
    TZoneKind Kind = TZoneKind::Machine;
    std::string Name;      // the IANA name, the machine zone's name, or the fixed offset's text
    long FixedSeconds = 0; // east of UTC, for a fixed zone
    cctz::time_zone Rules; // for a named zone
};

// The zone of an IANA name such as "Europe/London", "America/St_Johns" or "UTC"; none when
// the name is not one (only letters, digits, "_", "-", "+" and "/" between names, nothing
// that leads out of the zone folder) or the database has no such zone.
std::optional<TZone> NamedZone(const std::string& name);
// The folder of the system's zone database: $TZDIR where it is set and not empty, else
// /usr/share/zoneinfo.
std::string ZoneFolder();

// The names of the zones in the database folder, sorted and each once, links such as
// "Europe/Belfast" and "UTC" included: the zones and links that the database's tzdata.zi
// lists; without it those of zone1970.tab (else zone.tab) with "UTC"; without either, the
// zone files found in the folder, posix/ and right/ left out. Only names whose zone file is
// there, and none of the files that are no zone (localtime, posixrules, Factory). Empty when
// the folder holds none.
std::vector<std::string> ZoneNamesIn(const std::string& folder);

// The one name of the list that is the name given without regard to ASCII case; none when
// no name or more than one is.
std::optional<std::string> ZoneNameOfAnyCase(const std::string& name,
                                             const std::vector<std::string>& names);

// The number of single-character insertions, deletions, substitutions and swaps of two
// neighbours that turn one text into the other, without regard to ASCII case.
int NameDistance(const std::string& a, const std::string& b);

// The name of the list nearest to the name given, for a "did you mean": at a distance of at
// most 2 and at most a third of the given name's length; the first in the list of the
// nearest. None when no name is that near.
std::optional<std::string> NearZoneName(const std::string& name,
                                        const std::vector<std::string>& names);

// A zone that keeps one offset, named by its text.
TZone FixedZone(long seconds, const std::string& name);
// The machine's zone; its rules are read by the C library when first used.
TZone MachineZone();

// The offset east of UTC, in seconds, that the zone puts in force at the UTC moment.
long OffsetSecondsAt(const TZone& zone, TDateTime utc);

// The offset in force at a moment, and the moments [From, To) over which the zone keeps it
// for certain: from the moment asked for to the zone's next change (for a zone without changes
// ahead, possibly to an earlier moment). Empty (To == From) for the machine's zone, whose
// changes the C library does not tell.
struct TOffsetSpan {
    long Offset;
    TDateTime From;
    TDateTime To;
};

TOffsetSpan OffsetSpanAt(const TZone& zone, TDateTime utc);

// How a local time maps to UTC in a zone.
enum class TLocalKind {
    Unique,   // once
    Repeated, // twice, where the clocks went back: Utc is the first
    Skipped,  // never, inside a gap where the clocks went forward: Utc is the moment of the
              // change, the first that reads later than the local time
};

struct TLocalMoment {
    TLocalKind Kind;
    TDateTime Utc;
};

// The UTC moment of a local time (milliseconds kept) in the zone.
TLocalMoment UtcOfLocal(const TZone& zone, TDateTime local);

// The UTC moment of a local time in the zone, the first where it is read twice. Raises
// std::runtime_error naming the time and the zone where the clocks skip it.
TDateTime UtcOfLocalOrError(const TZone& zone, TDateTime local);

// An offset in seconds as "+HH:MM", or "+HH:MM:SS" where it has seconds (the local mean
// time of a place before its zone's standard time).
std::string OffsetText(long seconds);
