// The command "lumitra poll": the light of the sky now (or at --at) at a place, as a word on
// standard output and as the exit status, so that a script can ask whether it is day.
#pragma once

#include <string>
#include <vector>

extern const char* const PollUsageText;

// The exit status of each light: 0 day, 10 civil, 11 nautical, 12 astronomical twilight, 13
// night (1 an error, 2 a bad command line, as every command has them).
constexpr int ExitCivilTwilight = 10;
constexpr int ExitNauticalTwilight = 11;
constexpr int ExitAstronomicalTwilight = 12;
constexpr int ExitNight = 13;

// The whole command on the arguments after "poll", the place left out taken from the window
// at windowPath (none for an empty path): the light's name and its status, the usage, or
// the message in err and 2.
int RunPollWithWindow(const std::vector<std::string>& args, std::string& out, std::string& err,
                      const std::string& windowPath);
