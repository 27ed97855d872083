// Control texts between participants: the code in decimal, a comma, then
// the payload items, every item (the last one included) followed by a comma:
// "1,12,5000," invites to room 12 with tick 5000, "2,4," answers 4.
//
// Pure C++: no Windows header.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

// The text of code with its items.
std::wstring BuildCtrlText(int code, std::initializer_list<long long> items);
// The payload of items: each followed by a comma.
std::wstring CtrlPayload(std::initializer_list<long long> items);

// The comma-closed tokens of a control text; text after the last comma is
// not a token.
std::vector<std::wstring> SplitCtrlText(const wchar_t* text);
