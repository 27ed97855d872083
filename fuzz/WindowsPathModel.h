// A model of what the system does with a name joined below a folder
// ("<folder>\<name>") and handed to CreateFileW or CreateDirectoryW, written
// as a simulation of the documented path handling rather than as a list of
// forbidden forms: the name is cut at its first NUL, '/' turns into '\',
// empty elements collapse, "." stays and ".." climbs, trailing dots and
// spaces are trimmed, ':' opens a drive or a stream, reserved device names
// open the device, a short 8.3 name may stand for another file's long name,
// and wildcards or control characters make the call fail. The harnesses
// compare the launcher's name checks with it: a name they take must come out
// as the plain file (or folder) of exactly that name below the folder.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <clocale>
#include <cwctype>
#include <string>
#include <vector>

namespace windows_model {

enum class Outcome
{
    Plain,      // a plain file or folder below the folder
    Outside,    // rooted, a drive, or climbing above the folder
    Device,     // a reserved device
    Stream,     // a drive-relative path or an alternate data stream
    Fails,      // the system refuses the name (wildcards, control characters)
    MayAlias,   // an 8.3 name with '~': possibly another file's short name
};

struct DiskName
{
    Outcome outcome = Outcome::Plain;
    std::vector<std::wstring> elements;  // below the folder, as the system spells them
    bool folder = false;                 // the name ended with a separator
};

inline wchar_t AsciiUpper(wchar_t c) { return (c >= L'a' && c <= L'z') ? wchar_t(c - 32) : c; }

inline std::wstring AsciiUpper(std::wstring text)
{
    for (wchar_t& c : text)
        c = AsciiUpper(c);
    return text;
}

// The file systems compare names one 16-bit unit at a time through the
// volume's upper-case table, made from the Unicode simple case mappings of
// the Windows that formatted it. A name may therefore be one file with any
// name whose units are joined by some simple mapping: the case class of each
// unit, learnt here from the C library's Unicode tables (towupper, towlower,
// totitle) and named by its smallest unit. Surrogates have no mappings.
inline const std::vector<uint16_t>& CaseClasses()
{
    static const std::vector<uint16_t> classes = [] {
        if (setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
            fprintf(stderr, "the C.UTF-8 locale is missing: the model cannot learn Unicode's case mappings\n");
            abort();
        }
        std::vector<uint32_t> parent(0x10000);
        for (uint32_t u = 0; u < 0x10000; ++u)
            parent[u] = u;
        auto find = [&](uint32_t x) {
            while (parent[x] != x)
                x = parent[x] = parent[parent[x]];
            return x;
        };
        wctrans_t title = wctrans("totitle");
        for (uint32_t u = 0; u < 0x10000; ++u) {
            if (u >= 0xD800 && u <= 0xDFFF)
                continue;
            uint32_t mapped[] = {uint32_t(towupper(wint_t(u))), uint32_t(towlower(wint_t(u))),
                                 title ? uint32_t(towctrans(wint_t(u), title)) : u};
            for (uint32_t m : mapped) {
                if (m >= 0x10000)
                    continue;
                uint32_t a = find(u), b = find(m);
                if (a != b)
                    parent[a > b ? a : b] = a > b ? b : a;
            }
        }
        std::vector<uint16_t> out(0x10000);
        for (uint32_t u = 0; u < 0x10000; ++u)
            out[u] = uint16_t(find(u));
        return out;
    }();
    return classes;
}

inline wchar_t FoldUnit(wchar_t c) { return uint32_t(c) < 0x10000 ? wchar_t(CaseClasses()[size_t(c)]) : c; }

inline std::wstring Folded(std::wstring text)
{
    for (wchar_t& c : text)
        c = FoldUnit(c);
    return text;
}

// The documented reserved names; the system takes the part before the first
// dot, with trailing spaces trimmed, of any element.
inline bool IsReservedDevice(const std::wstring& element)
{
    std::wstring base = Folded(element.substr(0, element.find(L'.')));
    while (!base.empty() && base.back() == L' ')
        base.pop_back();
    while (!base.empty() && base.front() == L' ')
        base.erase(base.begin());
    static const wchar_t* const fixed[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* name : fixed)
        if (base == name)
            return true;
    if (base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0)) {
        wchar_t n = base[3];
        return (n >= L'0' && n <= L'9') || n == 0xB9 || n == 0xB2 || n == 0xB3;
    }
    return false;
}

// A legal 8.3 name: a base of 1 to 8 characters and at most one dot followed
// by up to 3; the system makes up such names with '~' for long ones.
inline bool IsShortAlias(const std::wstring& element)
{
    size_t dot = element.find(L'.');
    size_t baseLength = dot == std::wstring::npos ? element.size() : dot;
    if (baseLength == 0 || baseLength > 8 || element.substr(0, baseLength).find(L'~') == std::wstring::npos)
        return false;
    if (dot == std::wstring::npos)
        return true;
    std::wstring extension = element.substr(dot + 1);
    return extension.find(L'.') == std::wstring::npos && extension.size() <= 3;
}

inline DiskName Resolve(std::wstring name)
{
    DiskName out;
    // The wide C string the system receives ends at the first NUL.
    name = name.substr(0, name.find(L'\0'));
    for (wchar_t& c : name)
        if (c == L'/')
            c = L'\\';
    if (!name.empty() && name[0] == L'\\') {
        out.outcome = Outcome::Outside;
        return out;
    }
    if (name.size() >= 2 && name[1] == L':') {
        out.outcome = Outcome::Stream;  // "C:x" is relative to drive C's current folder
        return out;
    }
    out.folder = !name.empty() && name.back() == L'\\';
    size_t start = 0;
    while (start < name.size()) {
        size_t end = name.find(L'\\', start);
        if (end == std::wstring::npos)
            end = name.size();
        std::wstring element = name.substr(start, end - start);
        start = end + 1;
        if (element.empty())
            continue;  // "a\\b" is "a\b"
        for (wchar_t c : element) {
            if (c < 0x20 || c == L'<' || c == L'>' || c == L'"' || c == L'|' || c == L'?' || c == L'*')
                out.outcome = Outcome::Fails;
        }
        if (out.outcome == Outcome::Fails)
            return out;
        if (element == L".")
            continue;
        if (element == L"..") {
            if (out.elements.empty()) {
                out.outcome = Outcome::Outside;
                return out;
            }
            out.elements.pop_back();
            continue;
        }
        // Trailing dots and spaces go; an element of dots and spaces only is
        // taken by the system in ways that differ between versions.
        while (!element.empty() && (element.back() == L'.' || element.back() == L' '))
            element.pop_back();
        if (element.empty()) {
            out.outcome = Outcome::Fails;
            return out;
        }
        if (element.find(L':') != std::wstring::npos) {
            out.outcome = Outcome::Stream;
            return out;
        }
        if (IsReservedDevice(element)) {
            out.outcome = Outcome::Device;
            return out;
        }
        if (IsShortAlias(element))
            out.outcome = Outcome::MayAlias;
        out.elements.push_back(element);
    }
    if (out.elements.empty())
        out.outcome = Outcome::Outside;  // the folder itself
    return out;
}

// The name as written, in the system's spelling: elements joined by '\'.
inline std::wstring AsWritten(const std::wstring& name)
{
    std::wstring text = name;
    for (wchar_t& c : text)
        if (c == L'/')
            c = L'\\';
    if (!text.empty() && text.back() == L'\\')
        text.pop_back();
    return text;
}

inline std::wstring Joined(const std::vector<std::wstring>& elements)
{
    std::wstring text;
    for (const std::wstring& element : elements)
        text += (text.empty() ? L"" : L"\\") + element;
    return text;
}

// The system takes the name exactly as written: a plain file or folder below
// the folder, of that spelling, that no short name could stand for.
inline bool TakenAsWritten(const std::wstring& name)
{
    DiskName disk = Resolve(name);
    return disk.outcome == Outcome::Plain && Joined(disk.elements) == AsWritten(name);
}

// The system takes the name as one plain file of that spelling in the
// folder: what a package or a record may name.
inline bool TakenAsOneFile(const std::wstring& name)
{
    DiskName disk = Resolve(name);
    return disk.outcome == Outcome::Plain && !disk.folder && disk.elements.size() == 1 && disk.elements[0] == name;
}

// Characters the system takes in names and the launcher refuses all the
// same: DEL and the C1 controls, which no name of the product needs.
inline bool HasRefusedControl(const std::wstring& name)
{
    for (wchar_t c : name)
        if (c >= 0x7F && c <= 0x9F)
            return true;
    return false;
}

// The key under which some case-insensitive volume may find the name: two
// names of one key may be one file.
inline std::wstring CaseKey(const std::wstring& name) { return Folded(AsWritten(name)); }

// What a package may bring into the program folder, stated from what the
// system does with files: nothing the shell or the loader runs or follows
// (scripts, shortcuts, HTML applications, installers, manifests, ".local"
// redirection), programs only as one of the product's own, data of the kinds
// the product keeps, and no name that displays other than it is (Unicode's
// format characters, direction controls among them) or reaches past the
// 16-bit units the upper-case tables cover.
inline bool IsFormatOrBeyond(wchar_t c)
{
    uint32_t u = uint32_t(c);
    static const uint32_t formats[][2] = {{0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C}, {0x06DD, 0x06DD},
                                          {0x070F, 0x070F}, {0x0890, 0x0891}, {0x08E2, 0x08E2}, {0x180E, 0x180E},
                                          {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0x2066, 0x206F},
                                          {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}};
    for (const auto& range : formats)
        if (u >= range[0] && u <= range[1])
            return true;
    return (u >= 0xD800 && u <= 0xDFFF) || u == 0xFFFE || u == 0xFFFF || u > 0xFFFF;
}

inline bool MayBring(const std::wstring& name, bool folder, const std::vector<std::wstring>& shippedPrograms)
{
    for (wchar_t c : name)
        if (IsFormatOrBeyond(c))
            return false;
    std::wstring key = CaseKey(name);
    std::vector<std::wstring> elements(1);
    for (wchar_t c : key) {
        if (c == L'\\')
            elements.emplace_back();
        else
            elements.back() += c;
    }
    if (elements[0] == CaseKey(L"RuvoRun.install"))
        return false;
    for (const std::wstring& element : elements)
        if (element.size() >= 6 && element.compare(element.size() - 6, 6, CaseKey(L".local")) == 0)
            return false;
    if (folder)
        return true;
    const std::wstring& file = elements.back();
    size_t dot = file.find_last_of(L'.');
    std::wstring extension = dot == std::wstring::npos ? std::wstring() : file.substr(dot + 1);
    for (const wchar_t* program : {L"exe", L"dll", L"ocx", L"ax"}) {
        if (extension != CaseKey(program))
            continue;
        for (const std::wstring& shipped : shippedPrograms)
            if (key == CaseKey(shipped))
                return true;
        return false;
    }
    for (const wchar_t* data : {L"dat", L"rvo", L"ini", L"txt", L"bmp", L"wav"})
        if (extension == CaseKey(data))
            return true;
    return false;
}

// What the harnesses feed the name rules: bytes below 0x80 are those
// characters, NUL and controls included; 0x80 to 0xFE stand for characters
// the rules must tell apart (C1 controls, superscript digits, letters with
// case beyond ASCII, look-alike dots and slashes, surrogates, Hangul).
inline wchar_t WideAlphabet(uint8_t byte)
{
    static const wchar_t kChosen[] = {0x80,   0x85,   0x9F,   0xA0,   0xB2,   0xB3,   0xB9,   0xC9,
                                      0xE9,   0xFF,   0x130,  0x131,  0x17F,  0x212A, 0x2024, 0xFF0E,
                                      0xFF0F, 0xFF3C, 0x2215, 0xD55C, 0xAE00, 0xD800, 0xDC00, 0xFEFF,
                                      0x200B, 0x202E, 0x3000, 0x2000, 0x0301, 0x00DF, 0x1E9E, 0x03A3};
    size_t index = size_t(byte - 0x80);
    const size_t chosen = sizeof(kChosen) / sizeof(kChosen[0]);
    return index < chosen ? kChosen[index] : wchar_t(0x100 + index * 211);
}

// Names separated by the byte 0xFF.
inline std::vector<std::wstring> DecodeNames(const uint8_t* data, size_t size)
{
    std::vector<std::wstring> names(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF)
            names.emplace_back();
        else
            names.back() += data[i] < 0x80 ? wchar_t(data[i]) : WideAlphabet(data[i]);
    }
    return names;
}

}  // namespace windows_model
