// The command "lumitra zones": the names of the time zones that the system's zone database
// has, as --tz takes them, one a line.
#pragma once

#include <string>
#include <vector>

extern const char* const ZonesUsageText;

// The whole command on the arguments after "zones": the names (or the usage) in out and 0;
// the message in err and 1 when the database has no names, 2 for a bad command line.
int RunZones(const std::vector<std::string>& args, std::string& out, std::string& err);
