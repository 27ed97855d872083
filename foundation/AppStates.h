// The program-wide states that decisions without a window compare: the UI
// type (the product file's option.ui_typeid as it stands: the standard look;
// the second skin set and English; the product file's own titles) and the
// login state. No Windows header, so that pure rules and their table tests
// name them too; foundation/AppGlobals.h holds the program's current values.
#pragma once

enum class UiType : int { Standard = 0, SecondSkin = 1, Custom = 2 };

enum class LoginState : int { LoggedOut = 0, LoggedIn = 1, InConference = 2 };
