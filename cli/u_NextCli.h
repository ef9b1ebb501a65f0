// The command "lumitra next": the next (or previous) moments of named events at a place,
// found across days, and years for the seasons, from now or a moment given.
#pragma once

#include "../almanac/u_NextEvents.h"
#include "u_CommandWriters.h"

#include <string>
#include <vector>

extern const char* const NextUsageText;

// The event of a name (EventKindNamed). Raises ECommandLineError "unknown event" with the
// nearest key where one is near, else pointing to help.
TEventKind EventNamedOrError(const std::string& name, const char* help);

// The whole command on the arguments after "next" (the events first, then the options), the
// place left out taken from the window at windowPath (none for an empty path): the events
// written to write.Document as one text, or the usage; the message in err. Returns 0 when
// every event asked for was found, 1 when fewer came within the search's days (those found
// are written) or output that cannot be written, 2 for a bad command line.
int RunNextWithWindow(const std::vector<std::string>& args, const TCommandWriters& write,
                      std::string& err, const std::string& windowPath);
// The same with no window's place.
int RunNext(const std::vector<std::string>& args, const TCommandWriters& write, std::string& err);
