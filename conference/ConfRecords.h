// The conference client's records as the server's replies fill them, and the
// reading of those replies: records separated by U+0002, fields within a
// record by U+0001 (or U+0002).
//
// Text members are fixed arrays, terminator included; a reply field longer
// than its member is cut to the member's width less one. A flag member keeps
// the first character of its field (0 for an empty field), a number member
// the field's decimal value (0 without digits).
//
// Pure C++: no Windows header.
#pragma once

#include <functional>
#include <string>

// A participant of the current meeting room.
struct CConfUserInfo
{
    CConfUserInfo();
    const wchar_t* GetID() const { return userId; }

    wchar_t userId[50];
    wchar_t name[40];
    wchar_t flagA;
    wchar_t flagB;
    wchar_t flagC;
    wchar_t flagD;
    wchar_t flagE;
    wchar_t flagF;
    wchar_t role[40];
    wchar_t key[40];
    wchar_t localAddress[48];
    wchar_t extraAddress[48];
    wchar_t publicAddress[48];
    int publicPort;
    int spare;
};

// A user logged in to the server.
struct CLoggedInUserInfo
{
    CLoggedInUserInfo();

    wchar_t userId[50];
    wchar_t name[40];
    wchar_t flags[4];
    int room;                // 0: in no room
    wchar_t text1[40];
    wchar_t text2[40];
};

// A meeting room.
struct CSubRoomInfo
{
    CSubRoomInfo();

    int memberCount;
    int room;
    wchar_t text1[50];       // sent again with the join request
    wchar_t text2[50];
    wchar_t text3[40];
    int value7;
    int value8;
    wchar_t text4[512];      // sent again with the join request
    int value5;
    wchar_t text6[128];
    wchar_t text10[260];
    wchar_t text11[40];
};

// Reads the fields of one record in turn. Two adjacent separators give an
// empty field, the text after the last separator is a field, and a record
// that ends with a separator yields one final empty field. The field read
// lives in the cursor and is replaced by the next read.
struct ReplyFieldCursor
{
    ReplyFieldCursor(const wchar_t* text, int length) : next(text), end(text + (length > 0 ? length : 0)) {}

    const wchar_t* next;
    const wchar_t* end;
    bool done = false;
    std::wstring field;
};

// The next field, or null once the record is read.
const wchar_t* ReadReplyField(ReplyFieldCursor& cursor);

// Calls each(record, length) for every non-empty stretch of text between
// U+0002 separators; two separators in a row give no record.
void SplitReplyRecords(const wchar_t* text, int length, const std::function<void(const wchar_t*, int)>& each);

// The number of records SplitReplyRecords finds in text.
int CountReplyRecords(const wchar_t* text, int length);

// Called with each field a room parser reads (its log line).
typedef std::function<void(const wchar_t*)> FieldObserver;

// Each parser fills out from one record and returns true once the record's
// last member field has been read (logged-in user: field 8; participant: 16;
// room: 11); a shorter record leaves false.
bool ParseLoggedInUserRecord(const wchar_t* record, int length, CLoggedInUserInfo& out);
bool ParseConfUserRecord(const wchar_t* record, int length, CConfUserInfo& out);
bool ParseSubRoomRecord(const wchar_t* record, int length, CSubRoomInfo& out, const FieldObserver& observer);

// A decimal number as the records hold it: leading blanks and a sign
// allowed, conversion stops at the first non-digit, no digits give 0;
// values beyond an int are held at its limits.
int ReplyNumber(const wchar_t* text);

// Copies text into a member of width characters, cut to width - 1.
void CopyReplyText(wchar_t* member, int width, const wchar_t* text);

template <int Width>
void CopyReplyText(wchar_t (&member)[Width], const wchar_t* text)
{
    CopyReplyText(member, Width, text);
}

// Identifiers compared as the lists compare them: logged-in users ignoring
// the case of letters, participants exactly.
bool SameIdIgnoringCase(const wchar_t* a, const wchar_t* b);
bool SameId(const wchar_t* a, const wchar_t* b);
