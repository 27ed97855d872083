/*
 * Converts identifiers between UTF-16 and the system ANSI code page and compares them. Both
 * conversions ask for the needed size first and fill a buffer of that size; when the size query
 * fails, the result is empty.
 */
#include "media/proxy/RelayIdentity.h"

#include "media/proxy/RelayPacket.h"

#include <windows.h>

std::string RelayIdFromWide(const wchar_t* id)
{
    if (id == nullptr || id[0] == L'\0')
        return std::string();
    int bytes = WideCharToMultiByte(CP_ACP, 0, id, -1, nullptr, 0, nullptr, nullptr);
    // 1 would be the terminator alone, 0 a failure.
    if (bytes <= 1)
        return std::string();
    std::string text(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, id, -1, &text[0], bytes, nullptr, nullptr);
    // Drops the terminator: "alice" needs 6 bytes and keeps 5.
    text.resize(static_cast<size_t>(bytes) - 1);
    if (text.size() > RUD_SENDER_ID_MAX_TEXT)
        text.resize(RUD_SENDER_ID_MAX_TEXT);
    return text;
}

std::wstring RelayIdToWide(const std::string& id)
{
    if (id.empty())
        return std::wstring();
    // The length passed leaves the terminator out, so nothing has to be trimmed.
    int count = MultiByteToWideChar(CP_ACP, 0, id.data(), static_cast<int>(id.size()), nullptr, 0);
    if (count <= 0)
        return std::wstring();
    std::wstring text(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(CP_ACP, 0, id.data(), static_cast<int>(id.size()), &text[0], count);
    return text;
}

bool RelayIdEquals(const std::string& a, const std::string& b)
{
    // A failed comparison returns 0 and so counts as unequal.
    return CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                          b.data(), static_cast<int>(b.size())) == CSTR_EQUAL;
}
