// The DirectShow names of the media types, subtypes and format types a
// camera's capabilities use; any other GUID as its 8-4-4-4-12 text.
#pragma once

#include <windows.h>

#include <string>

std::string GuidName(REFGUID guid);
