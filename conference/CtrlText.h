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

// Readers of the two codes the suite sends: an invitation (code 1: room and
// tick) and its answer (code 2: the reply value). False for a text of
// another code or without every item closed by its comma.
bool ReadInviteText(const wchar_t* text, int& room, int& tick);
bool ReadInviteReplyText(const wchar_t* text, int& value);

// Further control codes, which the suite offers and never sends; each
// carries items of one kind.
enum CtrlItems {
    CtrlOneNumber,
    CtrlTwoNumbers,
    CtrlFourNumbers,
    CtrlOneText,
    CtrlRefresh,   // the word "Refresh"
    CtrlRequest,   // the word "Request"
};
// The items of a further code; false for any other code.
bool FurtherCtrlItems(int code, CtrlItems& items);

// The text of a further code, or an empty text when the code does not carry
// these items. Numbers: one, two or four as the code says. A text item may
// hold no comma (it would end the item) and no control character.
std::wstring BuildFurtherCtrlText(int code, std::initializer_list<long long> numbers);
std::wstring BuildFurtherCtrlText(int code, const wchar_t* text);
// The codes that carry a word.
std::wstring BuildFurtherCtrlText(int code);
