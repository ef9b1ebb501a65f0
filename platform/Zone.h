// Time zones as the command line knows them: a fixed offset, a zone of the system's zone
// database by its IANA name (read with cctz, only the zone asked for), or the machine's zone
// by the C library's rules (the TZ variable, POSIX rule strings included, else
// /etc/localtime). Nothing here sets TZ.
#pragma once

#include "DateTime.h"

#include <cctz/time_zone.h>
#include <optional>
#include <string>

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
