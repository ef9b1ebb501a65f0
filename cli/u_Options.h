// Options of the command line's commands: "--name value" or "--name=value", a value that may
// begin with "-", each option once unless it may be repeated.
#pragma once

#include <algorithm>
#include <charconv>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// A command line that cannot be read; what() names the text at fault.
class ECommandLineError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One option of a command whose options are kept in a TOptions: its name, whether it takes a
// value, how the value is kept, another name for it (Short, where not empty), and whether it
// may be given more than once.
template <class TOptions> struct TOptionRule {
    const char* Name;
    bool TakesValue;
    void (*Apply)(TOptions& options, const std::string& value);
    const char* Short = "";
    bool Repeatable = false;
};

// Applies the arguments by the rules. Raises ECommandLineError for an unknown or repeated
// option, a missing value, a value given to a flag or a stray argument; help is the command
// the messages point to ("lumitra --help").
template <class TOptions>
TOptions ParseOptions(const std::vector<std::string>& args,
                      std::span<const TOptionRule<TOptions>> rules, const std::string& help) {
    TOptions options;
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const TOptionRule<TOptions>* rule = nullptr;
        for (const TOptionRule<TOptions>& r : rules)
            if (arg.starts_with("-") && (name == r.Name || name == r.Short))
                rule = &r;
        if (rule == nullptr)
            throw ECommandLineError(arg.starts_with("-")
                                        ? "unknown option '" + name + "'; see " + help
                                        : "unexpected argument '" + arg + "'; see " + help);
        if (!rule->Repeatable && std::find(seen.begin(), seen.end(), rule->Name) != seen.end())
            throw ECommandLineError("option '" + name + "' is given more than once");
        seen.push_back(rule->Name);
        if (!rule->TakesValue) {
            if (equals != std::string::npos)
                throw ECommandLineError("option '" + name + "' takes no value: '" + arg + "'");
            rule->Apply(options, std::string());
        } else if (equals != std::string::npos) {
            rule->Apply(options, arg.substr(equals + 1));
        } else if (i + 1 >= args.size()) {
            throw ECommandLineError("option '" + name + "' needs a value");
        } else {
            rule->Apply(options, args[++i]);
        }
    }
    return options;
}

// The model that computes: the classic formulas of the window, or the precise engine.
enum class TModel { Classic, Precise };

inline const char* ModelName(TModel model) {
    return model == TModel::Precise ? "precise" : "classic";
}

// "classic" or "precise". Raises ECommandLineError naming --model and the text.
inline TModel ParseModel(const std::string& text) {
    if (text == "classic")
        return TModel::Classic;
    if (text == "precise")
        return TModel::Precise;
    throw ECommandLineError("unknown model '" + text + "' for --model: expected classic or precise");
}

// A plain decimal number: digits with at most one point, at least one digit, a sign first
// where withSign allows it; read the same in every locale. None for anything else.
inline std::optional<double> PlainDecimal(const std::string& text, bool withSign) {
    std::size_t i = 0, digits = 0, points = 0;
    if (withSign && !text.empty() && (text[0] == '+' || text[0] == '-'))
        ++i;
    for (std::size_t j = i; j < text.size(); ++j) {
        if (text[j] >= '0' && text[j] <= '9')
            ++digits;
        else if (text[j] == '.')
            ++points;
        else
            return std::nullopt;
    }
    if (digits == 0 || points > 1)
        return std::nullopt;
    const std::size_t from = !text.empty() && text[0] == '+' ? 1 : 0;
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data() + from, end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

// A count written as digits alone, from least to most; none for anything else.
inline std::optional<long> WholeNumber(const std::string& text, long least, long most) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const long n = std::stol(text);
    if (n < least || n > most)
        return std::nullopt;
    return n;
}

// A height above the WGS84 ellipsoid in metres: a plain decimal number from -12000 to 100000.
// Raises ECommandLineError naming --height and the text.
inline double ParseHeight(const std::string& text) {
    const std::optional<double> metres = PlainDecimal(text, true);
    if (!metres || *metres < -12000 || *metres > 100000)
        throw ECommandLineError("invalid height '" + text +
                                "' for --height: expected metres from -12000 to 100000");
    return *metres;
}
