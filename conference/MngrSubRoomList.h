// The meeting rooms of the server, as the room list request (92) gives them.
// Nothing loads it in the program today, so room events find no room here.
#pragma once

#include "conference/ConfRecords.h"
#include "conference/MngrServer.h"
#include "conference/RecordArray.h"

class CMngrSubRoomList : public CRecordArray<CSubRoomInfo>
{
public:
    // Clears the list and loads the rooms (92); 0 when the request fails.
    int Load(CMngrServer& server, int value);
    int Load(int value) { return Load(g_mngrServer, value); }
    // Appends the room of one complete record (no duplicate check), logging
    // each field read; 1 when it was appended.
    int AddPacket(const wchar_t* record, int length);

    CSubRoomInfo* FindByRoom(int room);
    // Adds delta to the member count of the room and returns it; null when
    // the room is not listed.
    CSubRoomInfo* AddMemberCount(int room, int delta);
    // Texts 1 and 4 of the room, or null when the room is not listed.
    const wchar_t* GetText1(int room);
    const wchar_t* GetText4(int room);
    // Removes the first room with the number.
    void RemoveRoom(int room);
};

// The field observer of the room parsers: one log line per field.
void LogRoomField(const wchar_t* field);

extern CMngrSubRoomList g_mngrSubRoomList;
