/*
 * Implements the larger members of the wide and narrow string classes on top of std::basic_string.
 * Overloaded helpers in the unnamed namespace hide what differs between the two character types,
 * so one template body reaches the right CRT or Win32 call. Formatting runs from the variadic
 * members through FormatV or AppendFormatV into AppendFormatted, which enlarges its buffer until
 * the text fits. String-table text is found as UTF-16 and is converted only when it is stored in a
 * narrow string. The instantiations at the end emit both classes, so callers link to these bodies.
 */
#include "classlib/String.h"

#include <windows.h>

#include <cassert>
#include <cstdio>
#include <cstring>
#include <cwctype>

// The members keep their own name here; see the header.
#undef LoadString

namespace {

// Returns the number of characters written without a terminator, or a negative value. It uses up
// args, so the caller passes a copy.
int PrintInto(wchar_t* buffer, size_t room, const wchar_t* format, va_list args)
{
    return _vsnwprintf(buffer, room, format, args);
}

int PrintInto(char* buffer, size_t room, const char* format, va_list args)
{
    return _vsnprintf(buffer, room, format, args);
}

// Counts the characters the output would need, terminator excluded, without writing any.
int PrintedLength(const wchar_t* format, va_list args)
{
    return _vscwprintf(format, args);
}

int PrintedLength(const char* format, va_list args)
{
    return _vscprintf(format, args);
}

// Appends the formatted text to out; on failure out is left as it was.
template <class Char>
bool AppendFormatted(std::basic_string<Char>& out, const Char* format, va_list args)
{
    if (format == nullptr)
        return false;
    const size_t start = out.size();
    size_t room = 256;
    for (;;) {
        // Resizing may move the characters, so the address of the free part is taken anew in each
        // round. The text before start stays as it is.
        out.resize(start + room);
        va_list pass;
        // Printing uses up a va_list. Each pass, the counting one included, needs its own copy of
        // args.
        va_copy(pass, args);
        const int written = PrintInto(&out[start], room, format, pass);
        va_end(pass);
        // An exact fit comes back without a terminator; the length is all we need.
        if (written >= 0 && static_cast<size_t>(written) <= room) {
            out.resize(start + static_cast<size_t>(written));
            return true;
        }
        // -1 stands both for "did not fit" and for output that cannot be made
        // at all (a character the code page lacks); only counting tells which.
        va_copy(pass, args);
        const int needed = PrintedLength(format, pass);
        va_end(pass);
        // A count below room means there was space and the print failed for another reason, so
        // another round would fail the same way. With room 256, a count of 300 goes on and gets
        // room 301, while a count of 100 gives up.
        if (needed < 0 || static_cast<size_t>(needed) < room) {
            out.resize(start);
            return false;
        }
        room = static_cast<size_t>(needed) + 1;
    }
}

bool IsWhiteSpace(wchar_t ch)
{
    return std::iswspace(ch) != 0;
}

bool IsWhiteSpace(char ch)
{
    // The range from tab to carriage return is the codes 9 to 13. Bytes above 0x7F fail both tests
    // whether char is signed or not.
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

// Works in place on a counted run, so the length of the string stays the same and embedded nulls
// do not stop it.
void ToUpper(wchar_t* text, DWORD length)
{
    CharUpperBuffW(text, length);
}

void ToUpper(char* text, DWORD length)
{
    CharUpperBuffA(text, length);
}

void ToLower(wchar_t* text, DWORD length)
{
    CharLowerBuffW(text, length);
}

void ToLower(char* text, DWORD length)
{
    CharLowerBuffA(text, length);
}

// Only A to Z change: 'Q' is 81, and 81 - 65 + 97 gives 113, 'q'. Accented letters pass through
// unfolded.
template <class Char>
Char FoldAscii(Char ch)
{
    return (ch >= 'A' && ch <= 'Z') ? static_cast<Char>(ch - 'A' + 'a') : ch;
}

// Code units compare unsigned, as wcscmp and strcmp do.
inline unsigned CodeUnit(wchar_t ch)
{
    return ch;
}

inline unsigned CodeUnit(char ch)
{
    // Where char is signed, byte 0xE9 would widen to a huge unsigned value; through unsigned char
    // it is 233.
    return static_cast<unsigned char>(ch);
}

// Converts in two calls, one to measure and one to write. A negative length means up to the null;
// a given length is taken whole, embedded nulls included. Null text, empty text and a failed
// conversion all give an empty string, so the caller cannot tell them apart.
std::wstring Widen(const char* text, int length, UINT codePage)
{
    if (text == nullptr)
        return std::wstring();
    if (length < 0)
        length = static_cast<int>(std::strlen(text));
    // The system call treats a length of 0 as an error, so empty text is answered here.
    if (length == 0)
        return std::wstring();
    const int needed = MultiByteToWideChar(codePage, 0, text, length, nullptr, 0);
    if (needed <= 0)
        return std::wstring();
    std::wstring out(static_cast<size_t>(needed), L'\0');
    const int written = MultiByteToWideChar(codePage, 0, text, length, &out[0], needed);
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return out;
}

// The counterpart of Widen, with the same rules for length and failure. The size is in bytes and
// may exceed the number of characters: the euro sign is one UTF-16 unit but three bytes in UTF-8.
std::string Narrow(const wchar_t* text, int length, UINT codePage)
{
    if (text == nullptr)
        return std::string();
    if (length < 0)
        length = static_cast<int>(std::wcslen(text));
    if (length == 0)
        return std::string();
    // UTF-8 refuses a default character: both pointers stay null.
    const int needed = WideCharToMultiByte(codePage, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return std::string();
    std::string out(static_cast<size_t>(needed), '\0');
    const int written = WideCharToMultiByte(codePage, 0, text, length, &out[0], needed, nullptr, nullptr);
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return out;
}

// The text of string id in exactly one language. A string table resource is
// a block of 16 strings (ids 16*(n-1) .. 16*n-1 in block n), each a UTF-16
// length followed by that many characters; a missing string has length 0.
bool FindTableString(HMODULE module, unsigned id, LANGID language, std::wstring* text)
{
    if (id > 0xFFFF)
        return false;
    // Blocks are numbered from 1. Id 1000 is in block 1000 / 16 + 1 = 63, at entry 1000 % 16 = 8,
    // so eight entries are skipped below.
    HRSRC block = FindResourceExW(module, reinterpret_cast<LPCWSTR>(RT_STRING),
                                  MAKEINTRESOURCEW(id / 16 + 1), language);
    if (block == nullptr)
        return false;
    HGLOBAL loaded = LoadResource(module, block);
    const WCHAR* entries = loaded != nullptr ? static_cast<const WCHAR*>(LockResource(loaded)) : nullptr;
    if (entries == nullptr)
        return false;
    const size_t count = SizeofResource(module, block) / sizeof(WCHAR);
    size_t at = 0;
    // Each step passes one length unit and the characters it counts. The position is checked
    // before every read, so a block that ends early gives false.
    for (unsigned skip = id % 16; skip > 0; --skip) {
        if (at >= count)
            return false;
        at += 1 + entries[at];
    }
    // The order matters: the length is read only once its position is known to lie in the block.
    // The last test makes sure that all its characters do too.
    if (at >= count || entries[at] == 0 || at + 1 + entries[at] > count)
        return false;
    // Entries have no terminator, so the length sets the end. The copy also stays valid after the
    // module is unloaded.
    text->assign(entries + at + 1, entries[at]);
    return true;
}

// The text in the thread locale's language, or else what LoadStringW finds:
// Wine selects string tables by SetThreadLocale only, Windows by
// SetThreadUILanguage, and the program sets both.
bool LoadTableText(HMODULE module, unsigned id, std::wstring* text)
{
    // LoadStringW drops the high word of the id and would load another string.
    if (id > 0xFFFF)
        return false;
    // The exact language goes first, since LoadStringW makes its own choice of language.
    if (FindTableString(module, id, LANGIDFROMLCID(GetThreadLocale()), text))
        return true;
    const WCHAR* resource = nullptr;
    // A buffer size of 0 returns a pointer to the resource text itself.
    const int length = ::LoadStringW(module, id, reinterpret_cast<LPWSTR>(&resource), 0);
    if (length <= 0 || resource == nullptr)
        return false;
    text->assign(resource, static_cast<size_t>(length));
    return true;
}

void AssignTableText(std::wstring& out, std::wstring&& text)
{
    out = std::move(text);
}

// CP_THREAD_ACP follows the thread's locale, the same setting LoadTableText uses to choose the
// language, so text and code page match.
void AssignTableText(std::string& out, std::wstring&& text)
{
    out = Narrow(text.data(), static_cast<int>(text.size()), CP_THREAD_ACP);
}

} // namespace

template <class Char>
Char CStringT<Char>::GetAt(int index) const
{
    // The position of the terminator, GetLength() itself, is not a valid index. With NDEBUG
    // defined the assert is gone, so callers must keep to the range themselves.
    assert(index >= 0 && index < GetLength());
    return m_str[static_cast<size_t>(index)];
}

template <class Char>
void CStringT<Char>::SetAt(int index, Char ch)
{
    assert(index >= 0 && index < GetLength());
    m_str[static_cast<size_t>(index)] = ch;
}

template <class Char>
int CStringT<Char>::Compare(const Char* text) const
{
    // std::basic_string cannot compare with null, so null is handled apart as empty text. The
    // argument ends at its first null but this string counts in full: "a", null, "b" is greater
    // than "a".
    return text != nullptr ? m_str.compare(text) : (m_str.empty() ? 0 : 1);
}

template <class Char>
int CStringT<Char>::CompareNoCase(const Char* text) const
{
    if (text == nullptr)
        return m_str.empty() ? 0 : 1;
    for (size_t i = 0;; ++i) {
        // Past its end this string reads as 0, so "ab" against "abc" compares 0 with 'c' and gives
        // -1. The loop never reads beyond the terminator of text, because a 0 there always ends
        // it.
        const unsigned a = i < m_str.size() ? CodeUnit(FoldAscii(m_str[i])) : 0;
        const unsigned b = CodeUnit(FoldAscii(text[i]));
        if (a != b)
            return a < b ? -1 : 1;
        // Both sides read 0 here. If this string still has characters, the 0 was an embedded null,
        // and the longer string is the greater.
        if (b == 0)
            return i < m_str.size() ? 1 : 0;
    }
}

template <class Char>
bool CStringT<Char>::FormatV(const Char* format, va_list args)
{
    // Formatted apart, so that the string itself may be one of the arguments.
    StdString text;
    const bool ok = AppendFormatted(text, format, args);
    // The swap happens on failure too: the new text is then empty, which leaves this string empty.
    m_str.swap(text);
    return ok;
}

template <class Char>
bool CStringT<Char>::AppendFormatV(const Char* format, va_list args)
{
    // Built apart because an argument may point into this string, whose characters can move as it
    // grows. On failure the string keeps its old text.
    StdString text;
    if (!AppendFormatted(text, format, args))
        return false;
    m_str += text;
    return true;
}

template <class Char>
bool CStringT<Char>::FormatArgs(const Char* format, ...)
{
    // The public templates have already turned string objects into character pointers, so only
    // values that can pass through varargs arrive here.
    va_list args;
    va_start(args, format);
    const bool ok = FormatV(format, args);
    va_end(args);
    return ok;
}

template <class Char>
bool CStringT<Char>::AppendFormatArgs(const Char* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool ok = AppendFormatV(format, args);
    va_end(args);
    return ok;
}

template <class Char>
int CStringT<Char>::Find(Char ch, int start) const
{
    // A start equal to the length is refused, since no character is there. The text overload
    // accepts it, because an empty sub matches at the end: in "abc" it is found at 3.
    if (start < 0 || start >= GetLength())
        return -1;
    const size_t at = m_str.find(ch, static_cast<size_t>(start));
    return at == StdString::npos ? -1 : static_cast<int>(at);
}

template <class Char>
int CStringT<Char>::Find(const Char* sub, int start) const
{
    if (sub == nullptr || start < 0 || start > GetLength())
        return -1;
    const size_t at = m_str.find(sub, static_cast<size_t>(start));
    return at == StdString::npos ? -1 : static_cast<int>(at);
}

template <class Char>
int CStringT<Char>::ReverseFind(Char ch) const
{
    const size_t at = m_str.rfind(ch);
    return at == StdString::npos ? -1 : static_cast<int>(at);
}

template <class Char>
CStringT<Char> CStringT<Char>::Mid(int first) const
{
    if (first < 0)
        first = 0;
    if (first >= GetLength())
        return CStringT();
    return CStringT(m_str.substr(static_cast<size_t>(first)));
}

template <class Char>
CStringT<Char> CStringT<Char>::Mid(int first, int count) const
{
    if (first < 0)
        first = 0;
    if (count < 0)
        count = 0;
    if (first >= GetLength())
        return CStringT();
    // In 64 bits: first + count may pass INT_MAX.
    if (static_cast<long long>(first) + count > GetLength())
        count = GetLength() - first;
    return CStringT(m_str.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

template <class Char>
CStringT<Char> CStringT<Char>::Left(int count) const
{
    if (count < 0)
        count = 0;
    // substr cuts a count that is too large, so only negative values need care.
    return CStringT(m_str.substr(0, static_cast<size_t>(count)));
}

template <class Char>
CStringT<Char> CStringT<Char>::Right(int count) const
{
    if (count <= 0)
        return CStringT();
    // From here on count is smaller than the size, so the subtraction below cannot wrap around.
    if (count >= GetLength())
        return *this;
    return CStringT(m_str.substr(m_str.size() - static_cast<size_t>(count)));
}

namespace {

// With whiteSpace set, targets is not looked at and may be null. Otherwise one code unit is
// compared with each of the targetCount entries.
template <class Char>
bool IsTarget(Char ch, const Char* targets, int targetCount, bool whiteSpace)
{
    if (whiteSpace)
        return IsWhiteSpace(ch);
    for (int i = 0; i < targetCount; ++i) {
        if (targets[i] == ch)
            return true;
    }
    return false;
}

template <class Char>
int TargetCount(const Char* targets)
{
    // A null set counts as empty, so trimming with it removes nothing.
    return targets != nullptr ? static_cast<int>(std::char_traits<Char>::length(targets)) : 0;
}

} // namespace

template <class Char>
void CStringT<Char>::TrimLeftWhile(const Char* targets, int targetCount, bool whiteSpace)
{
    // Counts first and erases once, so the remaining text is moved a single time.
    size_t keep = 0;
    while (keep < m_str.size() && IsTarget(m_str[keep], targets, targetCount, whiteSpace))
        ++keep;
    m_str.erase(0, keep);
}

template <class Char>
void CStringT<Char>::TrimRightWhile(const Char* targets, int targetCount, bool whiteSpace)
{
    // "end" is one past the last character kept: for "ab" and two blanks it goes from 4 to 2. Text
    // made only of targets ends at 0 and becomes empty.
    size_t end = m_str.size();
    while (end > 0 && IsTarget(m_str[end - 1], targets, targetCount, whiteSpace))
        --end;
    m_str.erase(end);
}

template <class Char>
CStringT<Char>& CStringT<Char>::Trim()
{
    // With the right end cut first, the left cut has less text to move. Text that is all blanks is
    // already empty by then.
    TrimRightWhile(nullptr, 0, true);
    TrimLeftWhile(nullptr, 0, true);
    return *this;
}

template <class Char>
CStringT<Char>& CStringT<Char>::Trim(Char target)
{
    // The address of a single character serves as a set of one. It has no terminator, so the count
    // of 1 is passed along.
    TrimRightWhile(&target, 1, false);
    TrimLeftWhile(&target, 1, false);
    return *this;
}

template <class Char>
CStringT<Char>& CStringT<Char>::Trim(const Char* targets)
{
    TrimRightWhile(targets, TargetCount(targets), false);
    TrimLeftWhile(targets, TargetCount(targets), false);
    return *this;
}

template <class Char>
CStringT<Char>& CStringT<Char>::TrimLeft()
{
    TrimLeftWhile(nullptr, 0, true);
    return *this;
}

template <class Char>
CStringT<Char>& CStringT<Char>::TrimLeft(Char target)
{
    TrimLeftWhile(&target, 1, false);
    return *this;
}

template <class Char>
CStringT<Char>& CStringT<Char>::TrimLeft(const Char* targets)
{
    TrimLeftWhile(targets, TargetCount(targets), false);
    return *this;
}

template <class Char>
CStringT<Char>& CStringT<Char>::TrimRight()
{
    TrimRightWhile(nullptr, 0, true);
    return *this;
}

template <class Char>
CStringT<Char>& CStringT<Char>::TrimRight(Char target)
{
    TrimRightWhile(&target, 1, false);
    return *this;
}

template <class Char>
CStringT<Char>& CStringT<Char>::TrimRight(const Char* targets)
{
    TrimRightWhile(targets, TargetCount(targets), false);
    return *this;
}

template <class Char>
CStringT<Char>& CStringT<Char>::MakeUpper()
{
    if (!m_str.empty())
        ToUpper(&m_str[0], static_cast<DWORD>(m_str.size()));
    return *this;
}

template <class Char>
CStringT<Char>& CStringT<Char>::MakeLower()
{
    if (!m_str.empty())
        ToLower(&m_str[0], static_cast<DWORD>(m_str.size()));
    return *this;
}

template <class Char>
int CStringT<Char>::Replace(Char oldChar, Char newChar)
{
    int count = 0;
    for (Char& ch : m_str) {
        if (ch == oldChar) {
            ch = newChar;
            ++count;
        }
    }
    return count;
}

template <class Char>
int CStringT<Char>::Replace(const Char* oldText, const Char* newText)
{
    // An empty pattern would match at every position without moving the search forward, and the
    // loop would not end.
    if (oldText == nullptr || *oldText == 0)
        return 0;
    // Copies: either text may point into this string.
    const StdString from(oldText);
    const StdString to(newText != nullptr ? newText : StdString());
    StdString result;
    int count = 0;
    size_t done = 0;
    // The search resumes behind each match in the old text, so inserted text is never searched.
    // Replacing "aa" with "b" in "aaa" matches at 0, sets done to 2 and finds no more; the tail
    // "a" is added, giving "ba" and a count of 1.
    for (size_t at = m_str.find(from); at != StdString::npos; at = m_str.find(from, done)) {
        result.append(m_str, done, at - done);
        result += to;
        done = at + from.size();
        ++count;
    }
    if (count > 0) {
        result.append(m_str, done, StdString::npos);
        m_str.swap(result);
    }
    return count;
}

template <class Char>
int CStringT<Char>::Delete(int index, int count)
{
    // A negative index moves to 0 but count stays whole: Delete(-2, 3) on "abcde" removes "abc"
    // and returns 2. A count past the end is cut by erase.
    if (index < 0)
        index = 0;
    if (count > 0 && index < GetLength())
        m_str.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
}

template <class Char>
int CStringT<Char>::Insert(int index, Char ch)
{
    if (index < 0)
        index = 0;
    // std::basic_string throws for a position past the end; here the text is appended instead.
    if (index > GetLength())
        index = GetLength();
    m_str.insert(static_cast<size_t>(index), 1, ch);
    return GetLength();
}

template <class Char>
int CStringT<Char>::Insert(int index, const Char* text)
{
    if (index < 0)
        index = 0;
    if (index > GetLength())
        index = GetLength();
    if (text != nullptr)
        m_str.insert(static_cast<size_t>(index), StdString(text));
    return GetLength();
}

template <class Char>
Char* CStringT<Char>::GetBuffer(int minLength)
{
    // Growing fills up with nulls and changes the length. After GetBuffer(260) on "abc", GetLength
    // gives 260 until ReleaseBuffer cuts it back. A smaller minLength never shortens the text.
    if (minLength > GetLength())
        m_str.resize(static_cast<size_t>(minLength));
    return &m_str[0];
}

template <class Char>
Char* CStringT<Char>::GetBufferSetLength(int length)
{
    // A negative length counts as 0. Characters beyond the old text start as nulls.
    m_str.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return &m_str[0];
}

template <class Char>
void CStringT<Char>::ReleaseBuffer(int newLength)
{
    if (newLength < 0) {
        // The string's own terminator stops the scan at the latest, even when the caller filled
        // the whole buffer.
        newLength = static_cast<int>(std::char_traits<Char>::length(m_str.c_str()));
    } else {
        assert(newLength <= GetLength());
        // Without this limit, resize would add nulls and count them as text.
        if (newLength > GetLength())
            newLength = GetLength();
    }
    m_str.resize(static_cast<size_t>(newLength));
}

template <class Char>
int CStringT<Char>::LoadString(unsigned id)
{
    // A null name means the executable of the process, even when this code runs inside a DLL.
    // Texts in a DLL need the overload that takes a module.
    return LoadString(GetModuleHandleW(nullptr), id);
}

template <class Char>
int CStringT<Char>::LoadString(void* module, unsigned id)
{
    std::wstring text;
    if (!LoadTableText(static_cast<HMODULE>(module), id, &text)) {
        // Cleared so that a failed load does not leave the previous text behind.
        m_str.clear();
        return FALSE;
    }
    AssignTableText(m_str, std::move(text));
    return TRUE;
}

template <class Char>
int CStringT<Char>::LoadString(void* module, unsigned id, unsigned short langId)
{
    std::wstring text;
    // Calls the exact lookup directly, so a text that exists only in another language counts as
    // missing.
    if (!FindTableString(static_cast<HMODULE>(module), id, langId, &text)) {
        m_str.clear();
        return FALSE;
    }
    AssignTableText(m_str, std::move(text));
    return TRUE;
}

template <>
CStringW CStringW::FromCodePage(const char* text, int length, unsigned codePage)
{
    return CStringW(Widen(text, length, codePage));
}

template <>
CStringA CStringW::ToCodePage(unsigned codePage) const
{
    // The length is passed along, so embedded nulls are converted instead of ending the text.
    return CStringA(Narrow(m_str.data(), GetLength(), codePage));
}

template <>
CStringW CStringA::ToWide(unsigned codePage) const
{
    return CStringW(Widen(m_str.data(), GetLength(), codePage));
}

template <>
CStringA CStringA::FromWide(const wchar_t* text, int length, unsigned codePage)
{
    return CStringA(Narrow(text, length, codePage));
}

// Template bodies in a source file are emitted only for the types named here; another character
// type would compile against the header but fail to link. The conversions one side lacks are
// deleted in the header, so no body is needed for them.
template class CStringT<wchar_t>;
template class CStringT<char>;
