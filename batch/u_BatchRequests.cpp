#include "u_BatchRequests.h"

#include "../options/u_OptionValues.h"
#include "../output/u_JsonWriter.h"
#include "../output/u_Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

namespace {

// The fields of a request, as texts, each once; a number of JSON kept as its text.
struct TFields {
    std::optional<std::string> Id, Lat, Lon, Date, Days, Tz, Offset;
    bool IdIsNumber = false, LatIsNumber = false, LonIsNumber = false;
};

const char* const FieldNames[] = {"id", "lat", "lon", "date", "days", "tz", "offset"};

std::optional<std::string>* FieldNamed(TFields& f, std::string_view name) {
    std::optional<std::string>* const slots[] = {&f.Id,   &f.Lat, &f.Lon,   &f.Date,
                                                 &f.Days, &f.Tz,  &f.Offset};
    for (std::size_t i = 0; i < std::size(FieldNames); ++i)
        if (name == FieldNames[i])
            return slots[i];
    return nullptr;
}

// A key as an error message quotes it: its first 40 bytes (whole characters) and an ellipsis
// where it is longer.
std::string QuotedValue(const std::string& text) {
    constexpr std::size_t Shown = 40;
    if (text.size() <= Shown)
        return "'" + OneLine(text) + "'";
    std::size_t end = Shown;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return "'" + OneLine(text.substr(0, end)) + "\u2026'";
}

// ---- any JSON request: its members as written

bool IsJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Where the JSON value that starts at text[i] ends: past a string's closing quote, past the
// bracket that closes an object or an array, or at the end of a number or a literal. The text
// is known to be valid JSON.
std::size_t ValueEnd(std::string_view text, std::size_t i) {
    int depth = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i; text[i] != '"'; ++i)
                i += text[i] == '\\';
            if (depth == 0)
                return i + 1;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth <= 0)
                return depth == 0 ? i + 1 : i;
        } else if (depth == 0 && (c == ',' || IsJsonSpace(c))) {
            return i;
        }
    }
    return i;
}

// A member of a request's object: its key and its value as JSON texts, as written.
struct TRawMember {
    std::string_view Key;
    std::string_view Value;
};

// The members of a JSON object (known to be valid JSON), in the order written.
std::vector<TRawMember> RawMembers(std::string_view text) {
    std::vector<TRawMember> members;
    std::size_t i = 0;
    const auto skip = [&] {
        while (i < text.size() && (IsJsonSpace(text[i]) || text[i] == ',' || text[i] == ':'))
            ++i;
    };
    while (i < text.size() && text[i] != '{')
        ++i;
    ++i;
    for (skip(); i < text.size() && text[i] == '"'; skip()) {
        const std::size_t keyEnd = ValueEnd(text, i);
        const std::string_view key = text.substr(i, keyEnd - i);
        i = keyEnd;
        skip();
        const std::size_t valueEnd = ValueEnd(text, i);
        members.push_back({key, text.substr(i, valueEnd - i)});
        i = valueEnd;
    }
    return members;
}

std::string DecodedString(std::string_view json) {
    return nlohmann::json::parse(json).get<std::string>();
}

// A request's fields from its members: strings decoded, numbers as written; each key known
// and given once, each value a string, a number or null.
TFields FieldsOfMembers(const std::vector<TRawMember>& members) {
    TFields fields;
    TFields seen;
    for (const TRawMember& m : members) {
        const std::string key = DecodedString(m.Key);
        std::optional<std::string>* slot = FieldNamed(fields, key);
        if (slot == nullptr)
            throw ECommandLineError("unknown key " + QuotedValue(key) + " in the request");
        std::optional<std::string>* once = FieldNamed(seen, key);
        if (*once)
            throw ECommandLineError("key '" + key + "' twice in the request");
        *once = "";
        const char first = m.Value.front();
        if (m.Value == "null")
            continue;
        if (first == '"')
            *slot = DecodedString(m.Value);
        else if (first == '-' || (first >= '0' && first <= '9'))
            *slot = std::string(m.Value);
        else
            throw ECommandLineError("the value of '" + key + "' is neither a string nor a number");
        fields.IdIsNumber = fields.IdIsNumber || (slot == &fields.Id && first != '"');
        fields.LatIsNumber = fields.LatIsNumber || (slot == &fields.Lat && first != '"');
        fields.LonIsNumber = fields.LonIsNumber || (slot == &fields.Lon && first != '"');
    }
    return fields;
}

// The id of a request whose other members may be wrong, so that its error row can carry it:
// the one "id" member, a string or a number. None where there is no such member, or more.
TFields IdOfMembers(const std::vector<TRawMember>& members) {
    TFields id;
    int found = 0;
    for (const TRawMember& m : members)
        if (DecodedString(m.Key) == "id") {
            ++found;
            const char first = m.Value.front();
            if (first == '"')
                id.Id = DecodedString(m.Value);
            else if (first == '-' || (first >= '0' && first <= '9'))
                id.Id = std::string(m.Value);
            id.IdIsNumber = first != '"';
        }
    if (found != 1)
        id.Id.reset();
    return id;
}

// ---- requests as pipelines mostly write them: one flat object of plain values

bool IsJsonBlank(char c) {
    return c == ' ' || c == '\t';
}

// A string without escapes or control characters, from the opening quote at text[i]; i left
// past the closing quote. None for anything else, which the full parser then reads.
std::optional<std::string_view> PlainString(std::string_view text, std::size_t& i) {
    if (i >= text.size() || text[i] != '"')
        return std::nullopt;
    const std::size_t start = ++i;
    for (; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\' || static_cast<unsigned char>(text[i]) < 0x20)
            return std::nullopt;
    if (i >= text.size())
        return std::nullopt;
    return text.substr(start, i++ - start);
}

// A JSON number from text[i]: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?.
std::optional<std::string_view> PlainNumber(std::string_view text, std::size_t& i) {
    const std::size_t start = i;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i - from;
    };
    if (i < text.size() && text[i] == '-')
        ++i;
    const std::size_t first = i;
    const std::size_t count = digits();
    if (count == 0 || (count > 1 && text[first] == '0'))
        return std::nullopt;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (digits() == 0)
            return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return std::nullopt;
    }
    return text.substr(start, i - start);
}

// The fields of a request that is one object of known keys, each once, whose values are plain
// strings, null or numbers (kept as written). None otherwise: then the full parser reads the
// line, and its fields are these wherever these are given.
std::optional<TFields> FlatJsonFields(std::string_view text) {
    TFields fields, seen;
    std::size_t i = 0;
    const auto skip = [&] {
        while (i < text.size() && IsJsonBlank(text[i]))
            ++i;
    };
    const auto at = [&](char c) { return i < text.size() && text[i] == c; };
    skip();
    if (!at('{'))
        return std::nullopt;
    ++i;
    skip();
    bool first = true;
    while (!at('}')) {
        if (!first) {
            if (!at(','))
                return std::nullopt;
            ++i;
            skip();
        }
        first = false;
        const std::optional<std::string_view> key = PlainString(text, i);
        if (!key)
            return std::nullopt;
        std::optional<std::string>* slot = FieldNamed(fields, *key);
        std::optional<std::string>* once = FieldNamed(seen, *key);
        if (slot == nullptr || *once)
            return std::nullopt;
        *once = "";
        skip();
        if (!at(':'))
            return std::nullopt;
        ++i;
        skip();
        if (at('"')) {
            const std::optional<std::string_view> value = PlainString(text, i);
            if (!value)
                return std::nullopt;
            *slot = std::string(*value);
        } else if (text.substr(i, 4) == "null") {
            i += 4;
        } else {
            const std::optional<std::string_view> number = PlainNumber(text, i);
            // A number past a double's range, which the full parser refuses, is left to it
            // (only one with an exponent or of hundreds of digits can be).
            const bool large = number && (number->find_first_of("eE") != std::string_view::npos ||
                                          number->size() > 300);
            if (!number ||
                (large && !std::isfinite(std::strtod(std::string(*number).c_str(), nullptr))))
                return std::nullopt;
            *slot = std::string(*number);
            fields.IdIsNumber = fields.IdIsNumber || slot == &fields.Id;
            fields.LatIsNumber = fields.LatIsNumber || slot == &fields.Lat;
            fields.LonIsNumber = fields.LonIsNumber || slot == &fields.Lon;
        }
        skip();
    }
    ++i;
    skip();
    if (i != text.size())
        return std::nullopt;
    return fields;
}

// One CSV record read (RFC 4180): commas between fields; a field in double quotes, from its
// first character to a quote followed by a comma or the record's end, may hold commas, line
// breaks and doubled quotes; a quote anywhere else is an error. Fields holds the fields before
// the first one at fault, Error the fault (empty for none).
struct TCsvRecord {
    std::vector<std::string> Fields;
    std::string Error;
};

TCsvRecord CsvRecordOf(const std::string& text) {
    TCsvRecord record{{""}, ""};
    bool quoted = false, closed = false;
    const auto fault = [&](const char* error) {
        record.Fields.pop_back();
        record.Error = error;
        return record;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        std::string& field = record.Fields.back();
        if (quoted && c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            ++i;
        } else if (quoted && c == '"') {
            quoted = false;
            closed = true;
        } else if (quoted) {
            field += c;
        } else if (c == ',') {
            record.Fields.emplace_back();
            closed = false;
        } else if (closed) {
            return fault("a quoted field goes on after its closing quote");
        } else if (c == '"' && field.empty()) {
            quoted = true;
        } else if (c == '"') {
            return fault("a quote inside a field that does not begin with one");
        } else {
            field += c;
        }
    }
    return quoted ? fault("a quoted field is not closed") : record;
}

// The fields of a record that has no fault; raises its fault.
std::vector<std::string> CsvFields(const std::string& text) {
    TCsvRecord record = CsvRecordOf(text);
    if (!record.Error.empty())
        throw ECommandLineError(record.Error);
    return std::move(record.Fields);
}

// The id of a CSV record whose other fields may be wrong: its column's, where the record
// reaches it.
TFields CsvRecordId(const TRequestReader& reader, const std::vector<std::string>& values) {
    TFields id;
    const auto column = std::find(reader.Columns.begin(), reader.Columns.end(), "id");
    const auto at = std::size_t(column - reader.Columns.begin());
    if (column != reader.Columns.end() && at < values.size() && !values[at].empty())
        id.Id = values[at];
    return id;
}

// The fields of a CSV record under the reader's header; its id, where it can be read, in id
// before an error is raised.
TFields CsvRequestFields(const TRequestReader& reader, const std::string& line, TFields& id) {
    const TCsvRecord record = CsvRecordOf(line);
    id = CsvRecordId(reader, record.Fields);
    if (!record.Error.empty())
        throw ECommandLineError(record.Error);
    const std::vector<std::string>& values = record.Fields;
    if (values.size() != reader.Columns.size())
        throw ECommandLineError("the record has " + std::to_string(values.size()) +
                                " fields, the header " + std::to_string(reader.Columns.size()));
    TFields fields;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!values[i].empty())
            *FieldNamed(fields, reader.Columns[i]) = values[i];
    return fields;
}

// The id as a JSON string: as it stands where nothing needs escaping, else escaped (the
// request's line was found UTF-8 before, and a JSON string's escapes decode to UTF-8).
std::string JsonStringValue(const std::string& text) {
    const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
        return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    });
    if (plain)
        return '"' + text + '"';
    std::string json;
    {
        TJsonWriter w(json);
        PutUtf8String(w, text);
    }
    return json;
}

// The id as rows carry it: the request's own, or its line number.
TBatchId IdOf(const TFields& fields, long line) {
    if (!fields.Id)
        return {std::to_string(line), std::to_string(line), line};
    return {fields.IdIsNumber ? *fields.Id : JsonStringValue(*fields.Id), *fields.Id, line};
}

// The bytes of a text as a CSV field: quoted, its quotes doubled, where it needs it.
std::size_t CsvFieldSize(const std::string& text) {
    const auto quotes = std::size_t(std::count(text.begin(), text.end(), '"'));
    const bool plain = text.find_first_of(",\"\r\n") == std::string::npos;
    return plain ? text.size() : text.size() + quotes + 2;
}

// Why the request's id cannot be written back, if it cannot: its text in a row, JSON or CSV,
// is longer than MaxIdBytes.
std::optional<std::string> IdProblem(const TBatchId& id) {
    if (id.Json.size() <= MaxIdBytes && CsvFieldSize(id.Csv) <= MaxIdBytes)
        return std::nullopt;
    return "the id is longer than " + std::to_string(MaxIdBytes) + " bytes as a row writes it";
}

// Raises the error of a value longer than MaxValueBytes: none that the request's keys take
// comes near it, and the messages that quote a value stay short.
void CheckValueLengths(const TFields& f) {
    const std::optional<std::string>* const values[] = {&f.Lat,  &f.Lon, &f.Date,
                                                        &f.Days, &f.Tz,  &f.Offset};
    const char* const names[] = {"lat", "lon", "date", "days", "tz", "offset"};
    for (std::size_t i = 0; i < std::size(values); ++i)
        if (*values[i] && (*values[i])->size() > MaxValueBytes)
            throw ECommandLineError("the value of '" + std::string(names[i]) + "' is longer than " +
                                    std::to_string(MaxValueBytes) + " bytes");
}

// The double nearest a JSON number's text. from_chars, a tenth of strtod's work, reads every
// number a double holds; strtod the others (a number too small for a double is 0, as the
// full parser has it, not an error, and one too large is infinite).
double JsonNumberValue(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size())
        return value;
    return std::strtod(text.c_str(), nullptr);
}

// A coordinate of a request: a JSON number as it is (within its range), a text as the
// almanac reads --lat and --lon.
double CoordinateOf(const std::string& text, bool latitude, bool isNumber) {
    const char* key = latitude ? "lat" : "lon";
    return isNumber ? CoordinateInRange(JsonNumberValue(text), text, latitude, key)
                    : ParseStrictCoordinate(text, latitude, key);
}

TBatchRequest Failure(TBatchId id, std::string error) {
    TBatchRequest request;
    request.Id = std::move(id);
    request.Error = std::move(error);
    return request;
}

TBatchRequest RequestOf(const TFields& f, TBatchId id, TModel model, double height) {
    TBatchRequest request;
    request.Id = std::move(id);
    const auto need = [](const std::optional<std::string>& v, const char* name) {
        if (!v)
            throw ECommandLineError(std::string("the request needs '") + name + "'");
        return *v;
    };
    const double lat = CoordinateOf(need(f.Lat, "lat"), true, f.LatIsNumber);
    const double lon = CoordinateOf(need(f.Lon, "lon"), false, f.LonIsNumber);
    request.First = ParseDateText(need(f.Date, "date"), "date");
    request.Days = f.Days ? ParseDays(*f.Days, MaxAlmanacDays, "days") : 1;
    // An empty offset is one left out, in JSON as in CSV's empty cell.
    const bool offsetGiven = f.Offset && f.Offset->find_first_not_of(" \t") != std::string::npos;
    if (f.Tz && offsetGiven)
        throw ECommandLineError("keys 'tz' and 'offset' cannot be given together");
    if (!f.Tz && !offsetGiven)
        throw ECommandLineError("the request needs 'tz' or 'offset'");
    const TZone zone = ZoneOfChoice(
        offsetGiven ? std::optional<long>(ParseStrictOffset(*f.Offset, "offset")) : std::nullopt,
        f.Tz, "tz");
    CheckDaysWithinCalendar(zone, lon, model, request.First, request.Days, {"date", "days"});
    request.Table = TAlmanacTable{
        .Lat = lat, .Lon = lon, .Zone = zone, .Altitude = {}, .Model = model, .Height = height};
    return request;
}

std::string Trimmed(const std::string& text) {
    const std::size_t a = text.find_first_not_of(" \t");
    if (a == std::string::npos)
        return "";
    return text.substr(a, text.find_last_not_of(" \t") - a + 1);
}

// The header's columns, each a known field, each once.
std::vector<std::string> HeaderColumns(const std::string& line) {
    std::vector<std::string> columns = CsvFields(line);
    TFields seen;
    for (std::string& c : columns) {
        c = Trimmed(c);
        std::optional<std::string>* slot = FieldNamed(seen, c);
        if (slot == nullptr)
            throw std::runtime_error("unknown column '" + OneLine(c) + "' in the CSV header");
        if (*slot)
            throw std::runtime_error("column '" + c + "' twice in the CSV header");
        *slot = "";
    }
    return columns;
}

} // namespace

bool ClassifyLine(TRequestReader& reader, const std::string& line) {
    ++reader.Line;
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos)
        return false;
    if (!reader.Kind) {
        reader.Kind = line[first] == '{' ? TRequestKind::Json : TRequestKind::Csv;
        if (reader.Kind == TRequestKind::Csv) {
            reader.Columns = HeaderColumns(Trimmed(line));
            return false;
        }
    }
    return true;
}

namespace {

// The request of fields read, or the error of its values; with the id where it can be
// written back, else the line number.
TBatchRequest RequestOfFields(const TFields& fields, long number, TModel model, double height) {
    const TBatchId id = IdOf(fields, number);
    if (const std::optional<std::string> problem = IdProblem(id))
        return Failure(IdOf({}, number), *problem);
    try {
        CheckValueLengths(fields);
        return RequestOf(fields, id, model, height);
    } catch (const std::exception& e) {
        return Failure(id, OneLine(e.what()));
    }
}

// The error of a request whose fields could not be read, with its id where that could.
TBatchRequest FailureOfId(const TFields& id, long number, const std::string& error) {
    const TBatchId written = IdOf(id, number);
    return Failure(IdProblem(written) ? IdOf({}, number) : written, error);
}

TBatchRequest JsonRequest(const std::string& line, long number, TModel model, double height) {
    // The plain form at once; should it fail, the full parser reads the line again, so that
    // the error is worded from the same fields whichever way the line was read.
    if (const std::optional<TFields> flat = FlatJsonFields(line)) {
        TBatchRequest request = RequestOfFields(*flat, number, model, height);
        if (request.Table)
            return request;
    }
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return Failure(IdOf({}, number), "the request is not a JSON object");
    const std::vector<TRawMember> members = RawMembers(line);
    const TFields id = IdOfMembers(members);
    try {
        return RequestOfFields(FieldsOfMembers(members), number, model, height);
    } catch (const std::exception& e) {
        return FailureOfId(id, number, OneLine(e.what()));
    }
}

TBatchRequest CsvRequest(const TRequestReader& reader, const std::string& line, long number,
                         TModel model, double height) {
    TFields id;
    try {
        return RequestOfFields(CsvRequestFields(reader, line, id), number, model, height);
    } catch (const std::exception& e) {
        return FailureOfId(id, number, OneLine(e.what()));
    }
}

} // namespace

void SkipByteOrderMark(const TRequestReader& reader, std::string& line) {
    if (reader.Line == 0 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
        line.erase(0, 3);
}

namespace {

void ScanCsvByte(TCsvScan& scan, char c) {
    if (scan.Quoted) {
        if (c == '"') {
            scan.Quoted = false;
            scan.JustClosed = true;
        }
        return;
    }
    if (c == '"' && (scan.FieldStart || scan.JustClosed)) {
        scan.Quoted = true; // a field opens, or a doubled quote goes on inside it
        scan.JustClosed = scan.FieldStart = false;
        return;
    }
    if (c == '"' || (scan.JustClosed && c != ',')) {
        scan.Broken = true;
        return;
    }
    scan.FieldStart = c == ',';
    scan.JustClosed = false;
}

} // namespace

void ScanCsv(TCsvScan& scan, const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count && !scan.Broken; ++i) {
        if (scan.PendingCr) {
            scan.PendingCr = false;
            ScanCsvByte(scan, '\r');
        }
        if (bytes[i] == '\r' && !scan.Quoted)
            scan.PendingCr = true;
        else
            ScanCsvByte(scan, bytes[i]);
    }
}

void EndCsvLine(TCsvScan& scan) {
    scan.PendingCr = false;
}

TBatchRequest ParseRequest(const TRequestReader& reader, const std::string& line, long number,
                           bool truncated, TModel model, double height, TAlmanacFormat rows) {
    if (truncated)
        return Failure(IdOf({}, number),
                       "the line is longer than " + std::to_string(MaxRequestLine) + " bytes");
    if (!IsValidUtf8(line))
        return Failure(IdOf({}, number), "the line is not valid UTF-8");
    TBatchRequest request = reader.Kind == TRequestKind::Json
                                ? JsonRequest(line, number, model, height)
                                : CsvRequest(reader, line, number, model, height);
    if (rows == TAlmanacFormat::Csv && request.Id.Csv.find_first_of("\r\n") != std::string::npos) {
        // Rows are written whole at their line ends: such an id would cut its row in two.
        return Failure(IdOf({}, number), "the id holds a line break, which a CSV row cannot "
                                         "carry");
    }
    return request;
}
