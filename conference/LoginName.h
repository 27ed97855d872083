// The rules of the name a user logs in with: the user identifier is the
// group followed by the name in parentheses, "%s(%s)".
#pragma once

#include "classlib/String.h"

enum LoginNameVerdict {
    LoginNameAccepted,
    LoginNameTooShort,   // the name, blanks trimmed, has fewer than 2 characters
    LoginNameTooLong,    // the identifier takes 20 bytes or more (21 with its terminator)
    // The name holds a control character: the server refuses such an
    // identifier, so every login with it would fail.
    LoginNameControlCharacter
};

// "%s(%s)" of group and name.
CStringW LoginIdentifier(const wchar_t* group, const wchar_t* name);

// Bytes of the identifier in the system ANSI code page, the one code page the
// relay sends identifiers in; at most 49 are counted.
int LoginIdentifierBytes(const wchar_t* identifier);

LoginNameVerdict CheckLoginName(const wchar_t* group, const wchar_t* name);
