// Relay identifiers: the user identifiers that travel in the sender field of
// a relay packet, as ANSI text.
//
// Every thread converts with one code page, the system ANSI code page. The
// thread's own code page follows the UI language, so converting with it made
// Korean names '?' on some threads and not on others, and names of equal
// length then collided.
#pragma once

#include <string>

// The identifier as it travels: the system ANSI code page, first 23 bytes.
// Null gives the empty text.
std::string RelayIdFromWide(const wchar_t* id);

// The sender field back as UTF-16 (system ANSI code page).
std::wstring RelayIdToWide(const std::string& id);

// Case-insensitive comparison of two identifiers as they travel, by the
// system locale, the same on every thread.
bool RelayIdEquals(const std::string& a, const std::string& b);
