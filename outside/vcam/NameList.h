// Comma-separated lists of names, as the configuration writes them
// ("rgb, qel" for the instances, "late,pcr" for the knobs). Pure core: no
// Windows header.
#pragma once

#include <string>
#include <vector>

// The names in order, each without the spaces and tabs around it; empty
// names (",," or a trailing comma) are left out.
std::vector<std::wstring> SplitNameList(const std::wstring& text);
