// The participants of the meeting room the user is in: loaded when the user
// joins a room, then changed one participant at a time as others enter and
// leave. Identifiers compare exactly. UI thread; the room manager changes it
// under its lock.
#pragma once

#include "conference/ConfRecords.h"
#include "conference/MngrServer.h"
#include "conference/RecordArray.h"

class CMngrConfUserList : public CRecordArray<CConfUserInfo>
{
public:
    // Clears the list and loads the room's participants (175); 0 with the
    // list empty when the request fails.
    int Load(CMngrServer& server, int room);
    int Load(int room) { return Load(g_mngrServer, room); }

    void SplitRecords(const wchar_t* text, int length);
    // Appends the participant of one complete record unless one with the
    // same identifier is in the list; 1 when it was appended.
    int ParseRecord(const wchar_t* record, int length);

    CConfUserInfo* FindById(const wchar_t* id);
    // Removes the first participant with the identifier.
    void Remove(const wchar_t* id);
};

extern CMngrConfUserList g_mngrConfUserList;
