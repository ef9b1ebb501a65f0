// The report as text: the window's two memos, one after the other.
#pragma once

#include "../reports/u_PassResult.h"

#include <string>

// The two memo texts, Moon first, with local times at the offset, "\n" line ends and a blank
// line between them.
std::string ReportText(const TPassResult& result, double offset);
