/*
 * Converts bytes to padded Base64 text and back, through a 24-bit group that holds three bytes or
 * four 6-bit digits. The encoder looks digits up in the alphabet; the decoder turns characters
 * back with DigitValue and stops at the first one that has no value.
 */
#include "foundation/Base64.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DigitValue(wchar_t ch)
{
    if (ch >= L'A' && ch <= L'Z')
        return ch - L'A';
    if (ch >= L'a' && ch <= L'z')
        return ch - L'a' + 26;
    if (ch >= L'0' && ch <= L'9')
        return ch - L'0' + 52;
    if (ch == L'+')
        return 62;
    if (ch == L'/')
        return 63;
    return -1;
}

}  // namespace

std::wstring Base64Encode(const unsigned char* data, size_t size)
{
    std::wstring text;
    text.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        // A missing second or third byte leaves zero bits: "f" is 0x660000, giving digits 25 and
        // 32, so "Zg" and two padding signs.
        unsigned value = unsigned(data[i]) << 16;
        if (i + 1 < size)
            value |= unsigned(data[i + 1]) << 8;
        if (i + 2 < size)
            value |= data[i + 2];
        text += wchar_t(kAlphabet[(value >> 18) & 63]);
        text += wchar_t(kAlphabet[(value >> 12) & 63]);
        text += i + 1 < size ? wchar_t(kAlphabet[(value >> 6) & 63]) : L'=';
        text += i + 2 < size ? wchar_t(kAlphabet[value & 63]) : L'=';
    }
    return text;
}

bool Base64Decode(const wchar_t* text, std::vector<unsigned char>& data)
{
    // On a false return data may still hold the groups decoded before the bad one.
    data.clear();
    if (!text)
        return false;
    size_t length = 0;
    while (text[length])
        ++length;
    if (length % 4 != 0)
        return false;
    for (size_t i = 0; i < length; i += 4) {
        bool last = i + 4 == length;
        int padding = 0;
        if (last && text[i + 3] == L'=')
            padding = text[i + 2] == L'=' ? 2 : 1;
        unsigned value = 0;
        for (int k = 0; k < 4; ++k) {
            // Padding counts as zero digits only at the end of the last group; an '=' elsewhere
            // reaches DigitValue and gets -1.
            int digit = k >= 4 - padding ? 0 : DigitValue(text[i + k]);
            if (digit < 0)
                return false;
            value = (value << 6) | unsigned(digit);
        }
        data.push_back((unsigned char)(value >> 16));
        if (padding < 2)
            data.push_back((unsigned char)(value >> 8));
        if (padding < 1)
            data.push_back((unsigned char)value);
    }
    return true;
}
