/*
 * Refuses names that Windows would not open as exactly the file they spell, and gives names that
 * stand for one file the same key. CheckEntryName cuts a path into elements and hands each to
 * CheckNameElement, which holds the rules for a single element. FindUnsafeEntry does this for a
 * whole list and compares the keys of the names that passed. FoldCase, a search in a fixed table,
 * supplies the case rules for both the keys and the device names.
 */
#include "launcher/PlainName.h"

#include <algorithm>
#include <set>

namespace {

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// word in upper-case ASCII; text in any case the file system may join to it.
bool SameAsciiIgnoringCase(const std::wstring& text, const wchar_t* word)
{
    size_t i = 0;
    for (; word[i] != L'\0'; ++i)
        if (i >= text.size() || FoldCase(text[i]) != word[i])
            return false;
    return i == text.size();
}

// The system opens a device for these names in any folder, whatever follows
// the first dot: "nul.txt" and "COM1 .log" are devices too.
bool IsDeviceName(const std::wstring& element)
{
    // The part before the first dot is taken and its outer spaces dropped, so " nul .txt" is
    // compared as "nul". A name that begins with a dot leaves nothing here and is no device.
    std::wstring base = element.substr(0, element.find(L'.'));
    size_t first = base.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        return false;
    base = base.substr(first, base.find_last_not_of(L' ') + 1 - first);
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
        if (SameAsciiIgnoringCase(base, device))
            return true;
    // Exactly four units count: "COM1" is a device, "COM10" is not.
    if (base.size() != 4 || !(SameAsciiIgnoringCase(base.substr(0, 3), L"COM") ||
                              SameAsciiIgnoringCase(base.substr(0, 3), L"LPT")))
        return false;
    wchar_t digit = base[3];
    // The superscript digits one to three count as digits here.
    return (digit >= L'0' && digit <= L'9') || digit == 0x00B9 || digit == 0x00B2 || digit == 0x00B3;
}

// A name of the short 8.3 form with a '~' in its base, as the system makes
// up for long names ("LONGFI~1.TXT"): it may open that other file.
bool IsShortNameForm(const std::wstring& element)
{
    size_t dot = element.find(L'.');
    std::wstring base = element.substr(0, dot);
    // "PROGRA~1.EXE" is refused, but "backup~old.txt" passes with ten units before the dot, and
    // "a~b.html" with an extension of four.
    if (base.find(L'~') == std::wstring::npos || base.empty() || base.size() > 8)
        return false;
    if (dot == std::wstring::npos)
        return true;
    std::wstring extension = element.substr(dot + 1);
    return extension.find(L'.') == std::wstring::npos && extension.size() <= 3;
}

struct CasePair
{
    unsigned short unit;
    unsigned short folded;
};

// Must stay sorted by unit, as FoldCase searches it by halves; a unit that is not listed folds to
// itself.
const CasePair kCaseTable[] = {
#include "launcher/CaseTable.inc"
};

}  // namespace

wchar_t FoldCase(wchar_t unit)
{
    auto end = std::end(kCaseTable);
    auto found = std::lower_bound(std::begin(kCaseTable), end, unit,
                                  [](const CasePair& pair, wchar_t u) { return pair.unit < unsigned(u); });
    return found != end && found->unit == unsigned(unit) ? wchar_t(found->folded) : unit;
}

const char* NameFaultText(NameFault fault)
{
    switch (fault) {
    case NameFault::None: return "plain";
    case NameFault::Empty: return "empty name or element";
    case NameFault::Rooted: return "path from the root";
    case NameFault::ControlCharacter: return "NUL or another control character";
    case NameFault::ReservedCharacter: return "drive, stream or reserved character";
    case NameFault::DotElement: return "\".\" or \"..\"";
    case NameFault::TrailingDotOrSpace: return "trailing dot or space";
    case NameFault::DeviceName: return "device name";
    case NameFault::ShortNameForm: return "short-name form";
    case NameFault::CaseTwin: return "same file as another entry";
    }
    return "unknown";
}

NameFault CheckNameElement(const std::wstring& element)
{
    if (element.empty())
        return NameFault::Empty;
    for (wchar_t c : element)
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            return NameFault::ControlCharacter;
    if (element.find_first_of(L":<>\"|?*/\\") != std::wstring::npos)
        return NameFault::ReservedCharacter;
    // Comes before the test for a trailing dot, which would otherwise report these two under its
    // own fault.
    if (element == L"." || element == L"..")
        return NameFault::DotElement;
    if (element.back() == L'.' || element.back() == L' ')
        return NameFault::TrailingDotOrSpace;
    if (IsDeviceName(element))
        return NameFault::DeviceName;
    if (IsShortNameForm(element))
        return NameFault::ShortNameForm;
    return NameFault::None;
}

NameFault CheckEntryName(const std::wstring& name)
{
    if (name.empty())
        return NameFault::Empty;
    if (IsSeparator(name[0]))
        return NameFault::Rooted;
    size_t start = 0;
    for (;;) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end]))
            ++end;
        // Reached after a single separator at the end: for "files/" start and end are both 6. In
        // "files//" the second separator closes an empty element, which is refused as Empty.
        if (end == name.size() && start == end)
            return NameFault::None;  // the separator that marks a folder entry
        NameFault fault = CheckNameElement(name.substr(start, end - start));
        if (fault != NameFault::None || end == name.size())
            return fault;
        start = end + 1;
    }
}

std::wstring EntryNameKey(const std::wstring& name)
{
    std::wstring key = name;
    for (wchar_t& c : key)
        c = IsSeparator(c) ? L'\\' : FoldCase(c);
    // A folder entry and a file entry of one name thus get one key, so "config/" and "CONFIG"
    // count as twins.
    if (!key.empty() && key.back() == L'\\')
        key.pop_back();
    return key;
}

size_t FindUnsafeEntry(const std::vector<std::wstring>& names, NameFault& fault)
{
    std::set<std::wstring> seen;
    for (size_t i = 0; i < names.size(); ++i) {
        fault = CheckEntryName(names[i]);
        // The key is inserted only for a name without a fault; the insertion fails when an earlier
        // entry has the same key.
        if (fault == NameFault::None && !seen.insert(EntryNameKey(names[i])).second)
            fault = NameFault::CaseTwin;
        if (fault != NameFault::None)
            return i;
    }
    // Needed for an empty list, where the loop never sets fault.
    fault = NameFault::None;
    return names.size();
}
