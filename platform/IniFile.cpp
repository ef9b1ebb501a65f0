#include "IniFile.h"

#include "FileWrite.h"
#include "TextFormat.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t MaxValueLength = 2047;
const std::string ByteOrderMark = "\xEF\xBB\xBF";

struct TLine {
    std::string Text;   // without its line end
    std::string Ending; // "\r\n" or "\n"; for a last line without one "\r" or ""
};

struct TIniText {
    std::string Bom;
    std::vector<TLine> Lines;
};

TIniText SplitLines(const std::string& content) {
    TIniText ini;
    std::size_t pos = 0;
    if (content.compare(0, ByteOrderMark.size(), ByteOrderMark) == 0) {
        ini.Bom = ByteOrderMark;
        pos = ByteOrderMark.size();
    }
    while (pos < content.size()) {
        std::size_t nl = content.find('\n', pos);
        std::size_t end = nl == std::string::npos ? content.size() : nl;
        TLine line;
        line.Text = content.substr(pos, end - pos);
        // A carriage return before the line feed, or at the very end, ends the line too.
        const bool cr = !line.Text.empty() && line.Text.back() == '\r';
        if (cr)
            line.Text.pop_back();
        line.Ending = std::string(cr ? "\r" : "") + (nl != std::string::npos ? "\n" : "");
        ini.Lines.push_back(line);
        pos = nl == std::string::npos ? content.size() : nl + 1;
    }
    return ini;
}

std::string JoinLines(const TIniText& ini) {
    std::string out = ini.Bom;
    for (const TLine& line : ini.Lines)
        out += line.Text + line.Ending;
    return out;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// The section name of a header line "[name]".
std::optional<std::string> SectionName(const std::string& text) {
    std::string t = Trim(text);
    if (t.empty() || t[0] != '[')
        return std::nullopt;
    std::size_t close = t.find(']');
    return Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

struct TKeyLine {
    std::string Key;
    std::string Value;
};

std::optional<TKeyLine> KeyLine(const std::string& text) {
    std::string t = Trim(text);
    if (t.empty() || t[0] == ';' || t[0] == '[')
        return std::nullopt;
    std::size_t eq = t.find('=');
    if (eq == std::string::npos)
        return std::nullopt;
    std::string value = Trim(t.substr(eq + 1));
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    return TKeyLine{Trim(t.substr(0, eq)), value};
}

// The lines [First, End) of the first section with the given name, header excluded.
struct TSectionRange {
    std::size_t First;
    std::size_t End;
};

std::optional<TSectionRange> FindSection(const TIniText& ini, const std::string& section) {
    for (std::size_t i = 0; i < ini.Lines.size(); ++i) {
        auto name = SectionName(ini.Lines[i].Text);
        if (!name || !SameName(*name, section))
            continue;
        std::size_t end = i + 1;
        while (end < ini.Lines.size() && !SectionName(ini.Lines[end].Text))
            ++end;
        return TSectionRange{i + 1, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const TIniText& ini, TSectionRange range,
                                   const std::string& key) {
    for (std::size_t i = range.First; i < range.End; ++i) {
        auto kv = KeyLine(ini.Lines[i].Text);
        if (kv && SameName(kv->Key, key))
            return i;
    }
    return std::nullopt;
}

std::optional<std::string> ReadFile(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return content.str();
}

bool EndsWithLineFeed(const TLine& line) {
    return !line.Ending.empty() && line.Ending.back() == '\n';
}

std::string LineEndingOf(const TIniText& ini) {
    for (const TLine& line : ini.Lines)
        if (EndsWithLineFeed(line))
            return line.Ending;
    return "\n";
}

void SetKey(TIniText& ini, const std::string& section, const std::string& key,
            const std::string& value) {
    const std::string eol = LineEndingOf(ini);
    const TLine keyLine{key + "=" + value, eol};
    auto insertAt = [&](std::size_t at, std::vector<TLine> lines) {
        if (at > 0 && !EndsWithLineFeed(ini.Lines[at - 1]))
            ini.Lines[at - 1].Ending = eol;
        ini.Lines.insert(ini.Lines.begin() + at, lines.begin(), lines.end());
    };
    auto range = FindSection(ini, section);
    if (!range) {
        insertAt(ini.Lines.size(), {TLine{"[" + section + "]", eol}, keyLine});
        return;
    }
    if (auto at = FindKey(ini, *range, key)) {
        ini.Lines[*at].Text = keyLine.Text;
        return;
    }
    std::size_t after = range->First;
    for (std::size_t i = range->First; i < range->End; ++i)
        if (!Trim(ini.Lines[i].Text).empty())
            after = i + 1;
    insertAt(after, {keyLine});
}

std::string OneLine(std::string value) {
    for (char& c : value)
        if (c == '\r' || c == '\n')
            c = ' ';
    return value;
}

} // namespace

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
    auto content = ReadFile(path_);
    if (!content)
        return def;
    TIniText ini = SplitLines(*content);
    auto range = FindSection(ini, section);
    if (!range)
        return def;
    auto at = FindKey(ini, *range, key);
    if (!at)
        return def;
    std::string value = KeyLine(ini.Lines[*at].Text)->Value;
    return value.substr(0, MaxValueLength);
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    const std::string target = ResolvedPath(path_);
    std::string content;
    mode_t mode = NewFileMode();
    struct stat st {};
    if (lstat(target.c_str(), &st) == 0) {
        // An existing file must be a regular file that may be written and read.
        int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0 || !S_ISREG(st.st_mode)) {
            if (fd >= 0)
                close(fd);
            throw EIniFileException(Format("Unable to write to %s", path_));
        }
        close(fd);
        auto old = ReadFile(target);
        if (!old)
            throw EIniFileException(Format("Unable to write to %s", path_));
        content = *old;
        mode = st.st_mode & 07777;
    }
    TIniText ini = SplitLines(content);
    SetKey(ini, section, key, OneLine(value));
    if (!ReplaceFile(target, JoinLines(ini), mode, ".lumitra-ini-"))
        throw EIniFileException(Format("Unable to write to %s", path_));
}
