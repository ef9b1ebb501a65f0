// The settings file: an INI file read and written line by line, as the classic profile
// functions do.
//
// Section and key names match without regard to case; blanks around keys and values are
// dropped and one pair of surrounding quotes is removed from a value; lines starting with ";"
// are comments; a UTF-8 byte-order mark at the start of the file is not part of the first
// line; a carriage return, a line feed, or the two together end a line. A value is read as at
// most 2047 bytes, as the bytes stand in the file. Every read looks at the file afresh, once.
// A write replaces the key's line in place, or adds the key at the end of its section, or the
// section at the end of the file; every other line, comments, line ends and byte-order mark
// included, stays as it was, and added lines take the file's own line end. Line breaks in a
// value are written as blanks: a value never adds a line, key or section.
//
// An update holds an advisory lock for the whole read-modify-write, so that two writers take
// turns. The lock file is private to its owner: one left open to other users is replaced by a
// fresh private one, so that a descriptor another user opened meanwhile holds nothing up, and
// an update that locked a file no longer at the lock file's name locks the new one instead.
// An update waits a few seconds at most for a lock that another process holds; it then fails,
// leaving the file as it was. The new
// file is written beside the old one and renamed over it, keeping the old
// file's mode, and its owner and group where the process may set them, so a failed write
// leaves the old file whole; where the folder refuses a new file but the file may be written,
// the file is written in place. Only a regular file is ever written, and never one without
// any write permission bit, whoever the user. On the way to the file's folder only links of
// the process's user's or of root's are followed; one of another user's fails the update. A
// symbolic link at the path is followed where the folder holding it is the process's user's
// own; in another user's folder (root with a user's environment) no update follows a link
// there, nor makes the file a link names, and it fails instead.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class EIniFileException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A key with a value: the value to write, or the default of a read.
struct TIniValue {
    std::string Key;
    std::string Value;
};

class TIniFile {
  public:
    explicit TIniFile(std::string path) : path_(std::move(path)) {}

    // The key's value, or def when the file, the section or the key is missing, or the file
    // cannot be read. A key present with an empty value gives the empty text.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def) const;

    // The values of several keys of one section, from one read of the file; each key's
    // default where it is missing.
    std::vector<std::string> ReadStrings(const std::string& section,
                                         const std::vector<TIniValue>& keys) const;

    // The values of the keys of one section, from one read of the file; none for a key that
    // is missing, or for every key when the file cannot be read.
    std::vector<std::optional<std::string>> ReadValues(const std::string& section,
                                                       const std::vector<std::string>& keys) const;

    // Raises EIniFileException "Unable to write to <path>" when the file cannot be written;
    // the file is then unchanged.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    // Several keys of one section in one update: all of them are written, or none.
    void WriteStrings(const std::string& section, const std::vector<TIniValue>& values);

  private:
    std::string path_;
};
