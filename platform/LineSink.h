// The line sink: whole rows written to a file, a pipe, a socket or a device, so that what
// the reader gets always ends at a line end, or one whole document that a file never keeps
// half of; and the message for output that cannot be written.
#pragma once

#include <string>
#include <sys/types.h>

// How standard output takes the rows of the almanac and the batch, and the report: a pipe or
// a socket in writes of at most its atomic size, ending at a line end where the lines allow,
// so that a reader that goes away leaves no part of a line written after the last whole one;
// anything else (a file, a device) in blocks of a mebibyte, and a file that cannot take a
// whole block (a full disk, a size limit) is cut back to its last whole line, but never below
// the size it had when the sink was made: standard output opened for reading and writing
// (1<>) writes over a file from its start, and the bytes past what it wrote are the file's own.
struct TLineSink {
    int Fd;
    std::size_t Block; // the most one write(2) is given
    bool Regular;      // a regular file, cut back after a failed write
    off_t OldSize = 0; // a regular file's size when the sink was made
    int Error = 0;     // the errno of the write that failed, 0 for none or none told
};

// How the open file descriptor takes lines.
TLineSink LineSinkOf(int fd);

// Writes the text, whole lines, with write(2) as the sink takes them; false, with the
// reason in Error, when a write fails (a file is then cut back to its last whole line).
bool WriteLines(TLineSink& output, const std::string& text);

// The same for a text that is one whole (a report, a usage): a file that cannot take all of
// it is cut back to where the text began (or to its old size), keeping what it held before.
bool WriteDocument(TLineSink& output, const std::string& text);

// "Unable to write to standard output: <the system's reason for error>." and a line end;
// without the reason for 0.
std::string UnableToWriteStandardOutput(int error);
