// Wide and narrow strings of the class layer.
//
// CStringW holds UTF-16 text, CStringA text in a Windows code page; CString is
// the one that matches the module's character set. Both keep their own
// characters (no sharing between copies) and are null-terminated at all times,
// so GetString() and the const Char* conversion can be handed to Win32 as is.
//
// Index arguments follow the classic class: Mid, Left, Right, Delete and
// Insert clamp what is out of range; Find gives -1 for a start out of range;
// GetAt, SetAt and operator[] assert a valid index.
//
// This header includes no Windows header, so pure code may use the strings;
// code pages and resource ids are plain unsigned values, a module is a void*.
#pragma once

#include <cstdarg>
#include <string>
#include <utility>

// windows.h renames LoadString to LoadStringW or LoadStringA. Inside the class
// the member keeps its own name whatever was included before; callers whose
// LoadString was renamed reach it through the two forwarding members.
#pragma push_macro("LoadString")
#undef LoadString

template <class Char>
class CStringT
{
public:
    typedef std::basic_string<Char> StdString;

    CStringT() {}
    CStringT(const Char* text)
    {
        if (text != nullptr)
            m_str = text;
    }
    CStringT(const Char* text, int length)
    {
        if (text != nullptr && length > 0)
            m_str.assign(text, static_cast<size_t>(length));
    }
    explicit CStringT(const StdString& text) : m_str(text) {}
    explicit CStringT(StdString&& text) : m_str(std::move(text)) {}

    CStringT& operator=(const Char* text)
    {
        if (text != nullptr)
            m_str = text;
        else
            m_str.clear();
        return *this;
    }

    operator const Char*() const { return m_str.c_str(); }
    const Char* GetString() const { return m_str.c_str(); }
    const StdString& Str() const { return m_str; }

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }

    Char GetAt(int index) const;
    Char operator[](int index) const { return GetAt(index); }
    void SetAt(int index, Char ch);

    CStringT& operator+=(const CStringT& text)
    {
        m_str += text.m_str;
        return *this;
    }
    CStringT& operator+=(const Char* text)
    {
        if (text != nullptr)
            m_str += text;
        return *this;
    }
    CStringT& operator+=(Char ch)
    {
        m_str += ch;
        return *this;
    }

    friend CStringT operator+(const CStringT& a, const CStringT& b) { return Joined(a, b); }
    friend CStringT operator+(const CStringT& a, const Char* b) { return Joined(a, b); }
    friend CStringT operator+(const Char* a, const CStringT& b) { return Joined(CStringT(a), b); }
    friend CStringT operator+(const CStringT& a, Char b) { return Joined(a, b); }
    friend CStringT operator+(Char a, const CStringT& b) { return Joined(CStringT(&a, 1), b); }

    friend bool operator==(const CStringT& a, const CStringT& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CStringT& a, const Char* b) { return a.Compare(b) == 0; }
    friend bool operator==(const Char* a, const CStringT& b) { return b.Compare(a) == 0; }
    friend bool operator!=(const CStringT& a, const CStringT& b) { return !(a == b); }
    friend bool operator!=(const CStringT& a, const Char* b) { return !(a == b); }
    friend bool operator!=(const Char* a, const CStringT& b) { return !(a == b); }
    friend bool operator<(const CStringT& a, const CStringT& b) { return a.m_str < b.m_str; }
    friend bool operator<(const CStringT& a, const Char* b) { return a.Compare(b) < 0; }
    friend bool operator<(const Char* a, const CStringT& b) { return b.Compare(a) > 0; }

    // Ordinal comparison by code unit; null compares as empty. <0, 0 or >0.
    int Compare(const Char* text) const;
    // Ordinal comparison with A-Z folded to a-z, like _wcsicmp and _stricmp in
    // the C locale. It does not follow setlocale: one DLL's setlocale changes
    // the CRT locale of the whole process.
    int CompareNoCase(const Char* text) const;

    // printf-style formatting with the CRT's (msvcrt) rules: in a wide format
    // %s is wide and %hs narrow. A result of any length is produced. False,
    // and for Format an empty string, when the format cannot be written.
    template <class... Args>
    bool Format(const Char* format, const Args&... args)
    {
        return FormatArgs(format, FormatArgument(args)...);
    }
    template <class... Args>
    bool AppendFormat(const Char* format, const Args&... args)
    {
        return AppendFormatArgs(format, FormatArgument(args)...);
    }
    bool FormatV(const Char* format, va_list args);
    bool AppendFormatV(const Char* format, va_list args);

    // Index of the first match at or after start, or -1. An empty sub is found
    // at start itself.
    int Find(Char ch, int start = 0) const;
    int Find(const Char* sub, int start = 0) const;
    int ReverseFind(Char ch) const;

    CStringT Mid(int first) const;
    CStringT Mid(int first, int count) const;
    CStringT Left(int count) const;
    CStringT Right(int count) const;

    // White space is what iswspace says for wide text and the ASCII blanks
    // for narrow text, where bytes above 0x7F are parts of other characters.
    CStringT& Trim();
    CStringT& Trim(Char target);
    CStringT& Trim(const Char* targets);
    CStringT& TrimLeft();
    CStringT& TrimLeft(Char target);
    CStringT& TrimLeft(const Char* targets);
    CStringT& TrimRight();
    CStringT& TrimRight(Char target);
    CStringT& TrimRight(const Char* targets);

    // Case mapping of the system (CharUpperBuff/CharLowerBuff); narrow text
    // is taken in the ANSI code page, so double-byte characters stay intact.
    CStringT& MakeUpper();
    CStringT& MakeLower();

    // Number of replacements. An empty old text replaces nothing.
    int Replace(Char oldChar, Char newChar);
    int Replace(const Char* oldText, const Char* newText);
    // Both return the new length.
    int Delete(int index, int count = 1);
    int Insert(int index, Char ch);
    int Insert(int index, const Char* text);

    // A writable buffer of at least minLength characters plus the terminator,
    // holding the current text. Call ReleaseBuffer before any other member.
    Char* GetBuffer(int minLength);
    Char* GetBuffer() { return GetBuffer(0); }
    // A writable buffer whose text is length characters long.
    Char* GetBufferSetLength(int length);
    // newLength -1: the text ends at the first null in the buffer.
    void ReleaseBuffer(int newLength = -1);

    // A string-table text of the executable, in the calling thread's language
    // (its thread locale). Narrow strings convert it with the thread's ANSI
    // code page. FALSE, with the string left empty, when there is no such text.
    int LoadString(unsigned id);
    int LoadString(void* module, unsigned id);
    // Exactly in language langId, without falling back to another.
    int LoadString(void* module, unsigned id, unsigned short langId);
    int LoadStringW(unsigned id) { return LoadString(id); }
    int LoadStringW(void* module, unsigned id) { return LoadString(module, id); }
    int LoadStringW(void* module, unsigned id, unsigned short langId) { return LoadString(module, id, langId); }
    int LoadStringA(unsigned id) { return LoadString(id); }
    int LoadStringA(void* module, unsigned id) { return LoadString(module, id); }
    int LoadStringA(void* module, unsigned id, unsigned short langId) { return LoadString(module, id, langId); }

    // Code page conversions, CStringW side. length -1: up to the null;
    // otherwise exactly length bytes, embedded nulls included.
    static CStringT FromCodePage(const char* text, int length, unsigned codePage);
    CStringT<char> ToCodePage(unsigned codePage) const;
    // CStringA side.
    CStringT<wchar_t> ToWide(unsigned codePage) const;
    static CStringT FromWide(const wchar_t* text, int length, unsigned codePage);

private:
    // Format arguments pass through C varargs. GCC passes a class object
    // there by hidden reference, so a string given for %s would print
    // garbage; strings go as their character pointers instead, as the
    // classic class allows.
    template <class T>
    static const T& FormatArgument(const T& value)
    {
        return value;
    }
    template <class C>
    static const C* FormatArgument(const CStringT<C>& value)
    {
        return value.GetString();
    }
    template <class Tail>
    static CStringT Joined(const CStringT& head, const Tail& tail)
    {
        CStringT joined(head);
        joined += tail;
        return joined;
    }
    bool FormatArgs(const Char* format, ...);
    bool AppendFormatArgs(const Char* format, ...);
    void TrimLeftWhile(const Char* targets, int targetCount, bool whiteSpace);
    void TrimRightWhile(const Char* targets, int targetCount, bool whiteSpace);

    StdString m_str;
};

// Each conversion exists on the side it converts from or to.
template <> CStringT<wchar_t> CStringT<wchar_t>::FromCodePage(const char* text, int length, unsigned codePage);
template <> CStringT<char> CStringT<wchar_t>::ToCodePage(unsigned codePage) const;
template <> CStringT<wchar_t> CStringT<char>::ToWide(unsigned codePage) const;
template <> CStringT<char> CStringT<char>::FromWide(const wchar_t* text, int length, unsigned codePage);
template <> CStringT<char> CStringT<char>::FromCodePage(const char* text, int length, unsigned codePage) = delete;
template <> CStringT<char> CStringT<char>::ToCodePage(unsigned codePage) const = delete;
template <> CStringT<wchar_t> CStringT<wchar_t>::ToWide(unsigned codePage) const = delete;
template <> CStringT<wchar_t> CStringT<wchar_t>::FromWide(const wchar_t* text, int length, unsigned codePage) = delete;

#pragma pop_macro("LoadString")

typedef CStringT<wchar_t> CStringW;
typedef CStringT<char> CStringA;

#ifdef UNICODE
typedef CStringW CString;
#else
typedef CStringA CString;
#endif
