#include "u_BatchRequests.h"

#include "../options/u_OptionValues.h"
#include "../output/u_JsonWriter.h"
#include "../output/u_Utf8.h"

#include <algorithm>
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

// A JSON request's fields: strings as they are, numbers as their JSON text.
TFields JsonFields(const std::string& line) {
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        throw ECommandLineError("the request is not a JSON object");
    TFields fields;
    for (const auto& [key, value] : j.items()) {
        std::optional<std::string>* slot = FieldNamed(fields, key);
        if (slot == nullptr)
            throw ECommandLineError("unknown key '" + OneLine(key) + "' in the request");
        if (value.is_null())
            continue;
        if (value.is_string())
            *slot = value.get<std::string>();
        else if (value.is_number())
            *slot = value.dump();
        else
            throw ECommandLineError("the value of '" + key + "' is neither a string nor a number");
        fields.IdIsNumber = fields.IdIsNumber || (slot == &fields.Id && value.is_number());
        fields.LatIsNumber = fields.LatIsNumber || (slot == &fields.Lat && value.is_number());
        fields.LonIsNumber = fields.LonIsNumber || (slot == &fields.Lon && value.is_number());
    }
    return fields;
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

// A JSON number from text[i]: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?; whole tells
// whether it has neither a fraction nor an exponent.
std::optional<std::string_view> PlainNumber(std::string_view text, std::size_t& i, bool& whole) {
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
    whole = true;
    if (i < text.size() && text[i] == '.') {
        ++i;
        whole = false;
        if (digits() == 0)
            return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        whole = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return std::nullopt;
    }
    return text.substr(start, i - start);
}

// The fields of a request that is one object of known keys, each once, whose values are plain
// strings, null, whole numbers as the full parser writes them back (at most 18 digits) or, for
// "lat" and "lon", any number (read only for its value); never "-0", which the full parser
// reads as the whole number 0. None otherwise: then the full parser reads the line, and its
// fields are these wherever these are given.
std::optional<TFields> FlatJsonFields(std::string_view text) {
    TFields fields;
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
        if (slot == nullptr || *slot)
            return std::nullopt;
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
            bool whole = false;
            const std::optional<std::string_view> number = PlainNumber(text, i, whole);
            const bool coordinate = slot == &fields.Lat || slot == &fields.Lon;
            if (!number || *number == "-0" || (!coordinate && (!whole || number->size() > 18)))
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

// The fields of one CSV record (RFC 4180, on one line): commas between fields, a field in
// double quotes may hold commas and doubled quotes.
std::vector<std::string> CsvFields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false, wasQuoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == ',') {
            fields.emplace_back();
            wasQuoted = false;
        } else if (c == '"' && fields.back().empty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else {
            fields.back() += c;
        }
    }
    if (quoted)
        throw ECommandLineError("a quoted field is not closed on its line");
    return fields;
}

TFields CsvRequestFields(const TRequestReader& reader, const std::string& line) {
    const std::vector<std::string> values = CsvFields(line);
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

// A coordinate of a request: a JSON number as it is (within its range), a text as the
// almanac reads --lat and --lon.
double CoordinateOf(const std::string& text, bool latitude, bool isNumber) {
    const char* key = latitude ? "lat" : "lon";
    return isNumber ? CoordinateInRange(std::stod(text), text, latitude, key)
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

TBatchRequest ParseRequest(const TRequestReader& reader, const std::string& line, long number,
                           bool truncated, TModel model, double height) {
    const TBatchId byLine{std::to_string(number), std::to_string(number), number};
    if (truncated)
        return Failure(byLine,
                       "the line is longer than " + std::to_string(MaxRequestLine) + " bytes");
    if (!IsValidUtf8(line))
        return Failure(byLine, "the line is not valid UTF-8");
    const bool json = reader.Kind == TRequestKind::Json;
    if (json) {
        // The plain form at once; should it fail, the full parser reads the line again, so
        // that the error is worded from the same fields whichever way the line was read.
        const std::optional<TFields> flat = FlatJsonFields(line);
        if (flat) {
            try {
                return RequestOf(*flat, IdOf(*flat, number), model, height);
            } catch (const std::exception&) {
            }
        }
    }
    TFields fields;
    try {
        fields = json ? JsonFields(Trimmed(line)) : CsvRequestFields(reader, line);
        return RequestOf(fields, IdOf(fields, number), model, height);
    } catch (const std::exception& e) {
        return Failure(fields.Id ? IdOf(fields, number) : byLine, OneLine(e.what()));
    }
}
