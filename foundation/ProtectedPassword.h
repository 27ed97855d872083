// Passwords kept in settings files: protected for the current user with the
// system's data protection and written as Base64, never in the clear.
#pragma once

#include "classlib/String.h"

// The password as a settings file stores it. An empty text when protection
// fails, so a password is never stored in the clear.
CStringW ProtectPassword(const wchar_t* password);

// A stored value back to the password. Settings files may be shared by every
// user of the machine while the protection is per user: a protected value
// that this user cannot unprotect gives no password. Only a value that is not
// a protected blob at all is taken as a plain password (from an older file).
void UnprotectPassword(const wchar_t* stored, wchar_t* password, int passwordChars);
