// The text format block of the chat boxes and of the chat record: a font
// description followed by its colour, 96 bytes as the record carries it.
#pragma once

#include <windows.h>

#pragma pack(push, 1)
struct CTextFormatInfo {
    LOGFONTW font;     // height in logical units, as a font dialog or the stock GUI font gives it
    COLORREF colour;
};
#pragma pack(pop)
static_assert(sizeof(LOGFONTW) == 92, "the font description is 92 bytes");
static_assert(sizeof(CTextFormatInfo) == 96, "the text format block is 96 bytes");
