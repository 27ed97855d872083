// The users logged in to the conference server: filled at login from the
// server's pages of 500 users, then kept current by the server's events.
// Identifiers compare ignoring case. UI thread only; records are held by
// value, so a pointer handed out lasts until the list next changes. An index
// by identifier beside the list finds a user without walking it; the list
// stays the order of record.
#pragma once

#include <string>
#include <unordered_map>

#include "conference/ConfRecords.h"
#include "conference/MngrServer.h"
#include "conference/RecordArray.h"

class CMngrLoggedInUserList : public CRecordArray<CLoggedInUserInfo>
{
public:
    enum { PageSize = 500 };

    // Clears the list and loads it page by page from server (count 226,
    // pages 227); a failed or empty page ends the load, keeping what came.
    // Returns the number of users in the list.
    int Load(CMngrServer& server);
    int Load() { return Load(g_mngrServer); }

    // One record per complete record text of a reply.
    void SplitRecords(const wchar_t* text, int length);
    // Appends the user of one record (no duplicate check); 1 when the record
    // was complete.
    int ParseRecord(const wchar_t* record, int length);
    // The user of one record in place of the user's record listed (at the
    // end, as a new login); 1 when the record was complete, else the list
    // stays as it was.
    int ParseRecordReplacing(const wchar_t* record, int length);

    void Clear();

    // The first user with the identifier.
    CLoggedInUserInfo* FindById(const wchar_t* id);
    bool Contains(const wchar_t* id) { return FindById(id) != nullptr; }
    // No effect for an identifier not in the list.
    void SetName(const wchar_t* id, const wchar_t* name);
    void SetRoom(const wchar_t* id, int room);
    // Removes the first user with the identifier.
    void Remove(const wchar_t* id);

private:
    void AppendIndexed(const CLoggedInUserInfo& user);

    struct IndexEntry
    {
        int first;   // position of the first user with the identifier
        int count;   // users with it: the list allows repeats
    };
    // Keyed by the identifier in lower case.
    std::unordered_map<std::wstring, IndexEntry> m_index;
};

extern CMngrLoggedInUserList g_mngrLoggedInUserList;
