// Options of the command line's commands: "--name value" or "--name=value", a value that may
// begin with "-", each option once unless it may be repeated; the error a command line that
// cannot be read raises, and the exit statuses of the commands.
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

// Exit statuses of every command.
constexpr int ExitOk = 0;
constexpr int ExitConversionError = 1; // a value that cannot be computed or written
constexpr int ExitCommandLineError = 2;

// A message as one line: every control character becomes a blank.
std::string OneLine(const std::string& message);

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
