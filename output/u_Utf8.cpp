#include "u_Utf8.h"

namespace {

// A lead byte's sequence: its length and the range its second byte must fall in (the later
// bytes are 0x80 to 0xBF), which rules out overlong forms, surrogates and what lies above
// U+10FFFF.
struct TLeadRule {
    unsigned char From, To; // the lead bytes
    std::size_t Length;
    unsigned char SecondFrom, SecondTo;
};

constexpr TLeadRule LeadRules[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

const TLeadRule* LeadRuleOf(unsigned char c) {
    for (const TLeadRule& rule : LeadRules)
        if (c >= rule.From && c <= rule.To)
            return &rule;
    return nullptr; // 0x80 to 0xC1, 0xF5 to 0xFF: no sequence starts with it
}

} // namespace

TUtf8Step Utf8StepAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return {1, true};
    const TLeadRule* rule = LeadRuleOf(lead);
    if (rule == nullptr)
        return {1, false};
    for (std::size_t k = 1; k < rule->Length; ++k) {
        if (at + k >= text.size())
            return {k, false};
        const auto c = static_cast<unsigned char>(text[at + k]);
        const unsigned char from = k == 1 ? rule->SecondFrom : 0x80;
        const unsigned char to = k == 1 ? rule->SecondTo : 0xBF;
        if (c < from || c > to)
            return {k, false};
    }
    return {rule->Length, true};
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i; // ASCII, the common case, without the call
            continue;
        }
        const TUtf8Step step = Utf8StepAt(text, i);
        if (!step.WellFormed)
            return false;
        i += step.Length;
    }
    return true;
}

std::string ValidUtf8(std::string_view text) {
    std::string valid;
    valid.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const TUtf8Step step = Utf8StepAt(text, i);
        if (step.WellFormed)
            valid.append(text.substr(i, step.Length));
        else
            valid.append(ReplacementCharacter);
        i += step.Length;
    }
    return valid;
}
