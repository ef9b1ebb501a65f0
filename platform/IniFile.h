// The settings file: an INI file read and written line by line, as the classic profile
// functions do.
//
// Section and key names match without regard to case; blanks around keys and values are
// dropped and one pair of surrounding quotes is removed from a value; lines starting with ";"
// are comments; a UTF-8 byte-order mark at the start of the file is not part of the first
// line, and a carriage return before a line feed or at the end of the file ends the line. A
// value is read as at most 2047 bytes. Every read looks at the file afresh.
// A write replaces the key's line in place, or adds the key at the end of its section, or the
// section at the end of the file; every other line, comments and byte-order mark included,
// stays as it was. The new file is written beside the old one and renamed over it, so a
// failed write leaves the old file whole. Line breaks in a value are written as blanks: a
// value never adds a line, key or section.
#pragma once

#include <stdexcept>
#include <string>

class EIniFileException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class TIniFile {
  public:
    explicit TIniFile(std::string path) : path_(std::move(path)) {}

    // The key's value, or def when the file, the section or the key is missing, or the file
    // cannot be read. A key present with an empty value gives the empty text.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def) const;

    // Raises EIniFileException "Unable to write to <path>" when the file cannot be written;
    // the file is then unchanged.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);

  private:
    std::string path_;
};
