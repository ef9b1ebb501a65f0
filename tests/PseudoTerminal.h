// A pseudo-terminal for a test, made the controlling terminal of a child, and what the child
// writes to it read back.
#pragma once

#include <string>
#include <sys/types.h>

struct TPseudoTerminal {
    int Master = -1;  // the test's end, where what is written to the terminal arrives
    int Slave = -1;   // the terminal, held open by the test too, so that its output stays
                      // readable after the child has closed it
    std::string Name; // the terminal's path, /dev/pts/N
};

// A new pseudo-terminal in raw mode (what is written to it arrives as written); Master -1,
// with the reason in why, when none can be made here.
TPseudoTerminal OpenPseudoTerminal(std::string& why);

void ClosePseudoTerminal(TPseudoTerminal& terminal);

// In a child just forked: a new session, of which the terminal is the controlling terminal.
// Only calls that are safe after a fork; false, with errno, on failure.
bool TakeAsControllingTerminal(const TPseudoTerminal& terminal);

// Reads what arrives at the terminal until the child pid has ended, then what is left, and
// reaps the child: its exit status (128 + the signal that ended it). A child still running
// after a minute (generous, a guard against a hang) is killed, and the test fails saying what
// had arrived.
int ReadUntilEnded(const TPseudoTerminal& terminal, pid_t pid, const std::string& shown,
                   std::string& arrived);
