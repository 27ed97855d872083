// Base64 (RFC 4648, standard alphabet, padded, no line breaks).
#pragma once

#include <string>
#include <vector>

std::wstring Base64Encode(const unsigned char* data, size_t size);
// Strict: false for any character outside the alphabet, bad padding or a
// length that is not a multiple of four.
bool Base64Decode(const wchar_t* text, std::vector<unsigned char>& data);
