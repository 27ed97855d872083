/*
 * Reads the records of a reply from delimited text into structs with fixed-width members.
 * SplitReplyRecords cuts the reply at the record ends; a parser then walks one record with a
 * ReplyFieldCursor, and the number of the field decides which member takes it. Numbers are clamped
 * and texts cut to fit, so an odd value does not stop a parse; a record that ends before its last
 * expected field makes the parser return false.
 */
#include "conference/ConfRecords.h"

#include <climits>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace {

const wchar_t kFieldSep = L'\x0001';
const wchar_t kRecordEnd = L'\x0002';

// An empty field gives a null character, which replaces the default set by the constructor.
wchar_t FlagOf(const wchar_t* field)
{
    return field[0];
}

}  // namespace

CConfUserInfo::CConfUserInfo()
    : flagA(L'M'), flagB(L'N'), flagC(L'N'), flagD(L'N'), flagE(L'N'), flagF(L'N'), publicPort(0), spare(0)
{
    userId[0] = name[0] = role[0] = key[0] = localAddress[0] = extraAddress[0] = publicAddress[0] = L'\0';
}

CLoggedInUserInfo::CLoggedInUserInfo() : room(0)
{
    userId[0] = name[0] = text1[0] = text2[0] = L'\0';
    flags[0] = flags[1] = flags[2] = flags[3] = L'\0';
}

CSubRoomInfo::CSubRoomInfo() : memberCount(0), room(0), value7(0), value8(0), value5(0)
{
    text1[0] = text2[0] = text3[0] = text4[0] = text6[0] = text10[0] = text11[0] = L'\0';
}

// The text returned lives in the cursor and lasts until the next call. Empty fields count: with a
// comma standing for the separator, "a,,b" gives "a", "", "b" and then null, and a separator at
// the very end gives one more empty field.
const wchar_t* ReadReplyField(ReplyFieldCursor& cursor)
{
    if (cursor.done || cursor.next == nullptr)
        return nullptr;
    cursor.field.clear();
    while (cursor.next < cursor.end && *cursor.next != kFieldSep && *cursor.next != kRecordEnd) {
        // A null inside a field ends that field's text.
        if (*cursor.next == L'\0') {
            // The rest up to the next separator is skipped, so that later fields keep their
            // numbers.
            const wchar_t* stop = cursor.next;
            while (stop < cursor.end && *stop != kFieldSep && *stop != kRecordEnd)
                ++stop;
            cursor.next = stop;
            break;
        }
        cursor.field += *cursor.next++;
    }
    if (cursor.next < cursor.end)
        ++cursor.next;   // past the separator
    else
        cursor.done = true;
    return cursor.field.c_str();
}

void SplitReplyRecords(const wchar_t* text, int length, const std::function<void(const wchar_t*, int)>& each)
{
    if (text == nullptr || length <= 0)
        return;
    int start = 0;
    // Runs one step past the last character so that a final record without an end mark is
    // delivered too. Empty records are dropped. The callback's text is not null-terminated, so it
    // must go by the length.
    for (int i = 0; i <= length; ++i) {
        if (i < length && text[i] != kRecordEnd)
            continue;
        if (i > start)
            each(text + start, i - start);
        start = i + 1;
    }
}

int CountReplyRecords(const wchar_t* text, int length)
{
    int count = 0;
    SplitReplyRecords(text, length, [&count](const wchar_t*, int) { ++count; });
    return count;
}

int ReplyNumber(const wchar_t* text)
{
    if (text == nullptr)
        return 0;
    while (*text == L' ' || *text == L'\t' || *text == L'\n' || *text == L'\r' || *text == L'\v' || *text == L'\f')
        ++text;
    bool negative = false;
    if (*text == L'+' || *text == L'-')
        negative = *text++ == L'-';
    long long value = 0;
    for (; *text >= L'0' && *text <= L'9'; ++text) {
        // Stops growing once past the int range, so a long row of digits cannot overflow;
        // "99999999999" comes out as INT_MAX.
        if (value <= static_cast<long long>(INT_MAX) + 1)
            value = value * 10 + (*text - L'0');
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

void CopyReplyText(wchar_t* member, int width, const wchar_t* text)
{
    if (width <= 0)
        return;
    size_t length = text != nullptr ? wcslen(text) : 0;
    // The width counts the closing null: a width of 4 keeps "abc" of "abcdef".
    if (length > static_cast<size_t>(width - 1))
        length = static_cast<size_t>(width - 1);
    if (length > 0)
        wmemcpy(member, text, length);
    member[length] = L'\0';
}

bool SameIdIgnoringCase(const wchar_t* a, const wchar_t* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    for (; *a != L'\0' && *b != L'\0'; ++a, ++b) {
        if (*a != *b && std::towlower(*a) != std::towlower(*b))
            return false;
    }
    // At least one text has ended here; they match only if both have, so "kim" and "kim1" differ.
    return *a == *b;
}

bool SameId(const wchar_t* a, const wchar_t* b)
{
    return a != nullptr && b != nullptr && wcscmp(a, b) == 0;
}

// Needs nine fields and ignores more. On false, out holds the fields read so far over fresh
// defaults.
bool ParseLoggedInUserRecord(const wchar_t* record, int length, CLoggedInUserInfo& out)
{
    out = CLoggedInUserInfo();
    ReplyFieldCursor cursor(record, length);
    for (int index = 0; const wchar_t* field = ReadReplyField(cursor); ++index) {
        switch (index) {
        case 0: CopyReplyText(out.userId, field); break;
        case 1: CopyReplyText(out.name, field); break;
        case 2: case 3: case 4: case 5: out.flags[index - 2] = FlagOf(field); break;
        case 6: out.room = ReplyNumber(field); break;
        case 7: CopyReplyText(out.text1, field); break;
        case 8: CopyReplyText(out.text2, field); return true;
        }
    }
    return false;
}

// Fields 8, 14 and 15 are read but not stored; they must still be present, as only field 16, the
// seventeenth, completes the record. The flags do not arrive in the order of their letters: field
// 3 is flagD and field 4 is flagB.
bool ParseConfUserRecord(const wchar_t* record, int length, CConfUserInfo& out)
{
    out = CConfUserInfo();
    ReplyFieldCursor cursor(record, length);
    for (int index = 0; const wchar_t* field = ReadReplyField(cursor); ++index) {
        switch (index) {
        case 0: CopyReplyText(out.userId, field); break;
        case 1: out.flagA = FlagOf(field); break;
        case 2: CopyReplyText(out.name, field); break;
        case 3: out.flagD = FlagOf(field); break;
        case 4: out.flagB = FlagOf(field); break;
        case 5: out.flagC = FlagOf(field); break;
        case 6: out.flagE = FlagOf(field); break;
        case 7: out.flagF = FlagOf(field); break;
        case 9: CopyReplyText(out.localAddress, field); break;
        case 10: CopyReplyText(out.role, field); break;
        case 11: CopyReplyText(out.publicAddress, field); break;
        case 12: out.publicPort = ReplyNumber(field); break;
        case 13: CopyReplyText(out.extraAddress, field); break;
        case 16: CopyReplyText(out.key, field); return true;
        }
    }
    return false;
}

bool ParseSubRoomRecord(const wchar_t* record, int length, CSubRoomInfo& out, const FieldObserver& observer)
{
    out = CSubRoomInfo();
    ReplyFieldCursor cursor(record, length);
    for (int index = 0; const wchar_t* field = ReadReplyField(cursor); ++index) {
        // The observer gets the field's text before it is cut to the member's width. The pointer
        // is good only during the call, since the next read overwrites the text.
        if (observer)
            observer(field);
        switch (index) {
        case 0: out.room = ReplyNumber(field); break;
        case 1: CopyReplyText(out.text1, field); break;
        case 2: CopyReplyText(out.text2, field); break;
        case 3: CopyReplyText(out.text3, field); break;
        case 4: CopyReplyText(out.text4, field); break;
        case 5: out.value5 = ReplyNumber(field); break;
        case 6: CopyReplyText(out.text6, field); break;
        case 7: out.value7 = ReplyNumber(field); break;
        case 8: out.value8 = ReplyNumber(field); break;
        case 9: out.memberCount = ReplyNumber(field); break;
        case 10: CopyReplyText(out.text10, field); break;
        case 11: CopyReplyText(out.text11, field); return true;
        }
    }
    return false;
}
