// Options of the command line's commands: "--name value" or "--name=value", a value that may
// begin with "-", each option once unless it may be repeated.
#pragma once

#include <algorithm>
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

// A height above the WGS84 ellipsoid in metres: a plain decimal number from -12000 to 100000.
// Raises ECommandLineError naming --height and the text.
inline double ParseHeight(const std::string& text) {
    std::size_t digits = 0, points = 0, i = !text.empty() && (text[0] == '-' || text[0] == '+');
    for (std::size_t j = i; j < text.size(); ++j) {
        digits += text[j] >= '0' && text[j] <= '9';
        points += text[j] == '.';
    }
    const bool plain = digits > 0 && points <= 1 && digits + points + i == text.size();
    const double metres = plain ? std::stod(text) : 0;
    if (!plain || metres < -12000 || metres > 100000)
        throw ECommandLineError("invalid height '" + text +
                                "' for --height: expected metres from -12000 to 100000");
    return metres;
}
