// A program run by a test, or a command's entry point run in the test's own process: its
// exit status and what it wrote to standard output and standard error.
#pragma once

#include "cli/u_CommandWriters.h"

#include <cstdio>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <utility>
#include <vector>

struct TRun {
    int Status = 0;  // the exit status; 128 + the signal for a program that a signal ended
    std::string Out; // standard output
    std::string Err; // standard error
};

// What a program is run with besides its arguments.
struct TRunSetup {
    // The whole of standard input.
    std::string Input = {};
    // Variables left out of the test's environment; a name ending in '*' leaves out every one
    // that begins so.
    std::vector<std::string> Unset = {};
    // Variables then set: name and value.
    std::vector<std::pair<std::string, std::string>> Set = {};
    // When not empty, the file (emptied first) that standard output goes to instead of Out.
    std::string OutputFile = {};
    // When not empty, the file (emptied first) that standard error goes to instead of Err.
    std::string ErrorFile = {};
    // When not 0, the largest file the program may write. SIGXFSZ keeps its default action,
    // so a program that does not ignore it is ended by it (and fails the test).
    rlim_t FileLimit = 0;
};

// Runs the program, looked up on PATH when its name has no slash, and waits for it to end and
// close its outputs. A program that a signal ends fails the test, and so does one still
// running (or whose outputs are still open) after a minute, which is then killed with its
// group, the failure saying what it had written: a guard against a hang, no measure of speed.
TRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                const TRunSetup& setup = {});

// A command that writes its whole output into a string (RunCli, RunChart).
using TTextCommand = int(const std::vector<std::string>& args, std::string& out, std::string& err);
// A command that hands its output to writers piece by piece, and stops when a writer returns
// false (RunAlmanac).
using TWriterCommand = int(const std::vector<std::string>& args, const TCommandWriters& write,
                           std::string& err);
// The same, reading its standard input from a file (RunBatch).
using TInputCommand = int(const std::vector<std::string>& args, std::FILE* in,
                          const TCommandWriters& write, std::string& err);

// The command run in this process on the arguments (and the input); what either writer is
// handed is added to Out.
TRun RunCommand(TTextCommand& command, const std::vector<std::string>& args);
TRun RunCommand(TWriterCommand& command, const std::vector<std::string>& args);
TRun RunCommand(TInputCommand& command, const std::vector<std::string>& args,
                const std::string& input);
