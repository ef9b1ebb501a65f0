// The command "lumitra wait": sleeps until the next moment of an event at a place (plus a
// shift), so that a script, a cron line or a systemd unit can act at it.
#pragma once

#include "../platform/DateTime.h"
#include "u_CommandWriters.h"

#include <functional>
#include <string>
#include <vector>

extern const char* const WaitUsageText;

// What the command waits with: the clock (UTC now) and a sleep until an absolute UTC moment
// that may end early (a signal, a change of the clock), after which the clock is read again.
struct TWaitClock {
    std::function<TDateTime()> Now;
    std::function<void(TDateTime utc)> SleepUntil;
};

// The system's: the real-time clock, and clock_nanosleep on it to an absolute moment, a minute
// at most at a time, so that a suspend or a change of the clock is noticed within a minute.
TWaitClock SystemWaitClock();

// The whole command on the arguments after "wait" (the event first): waits, then returns 0;
// with --dry-run writes the moment it would wait for to write.Document instead; the usage;
// the message in err and 1 when the event does not come within the search's days, 2 for a
// bad command line. With --verbose, says on write.Progress what it waits for.
int RunWaitWithWindow(const std::vector<std::string>& args, const TCommandWriters& write,
                      std::string& err, const std::string& windowPath, const TWaitClock& clock);
