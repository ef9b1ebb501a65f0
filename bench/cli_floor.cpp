// The floor of the command line's start: a C++ program that links the same libraries as
// lumitra and does only what every run of lumitra must, reading the locale's separators.
#include "platform/Locale.h"

int main() {
    SetRegionalSettings(RegionalSettingsOfEnvironment());
    return RegionalSettings().DecimalSeparator.empty() ? 1 : 0;
}
