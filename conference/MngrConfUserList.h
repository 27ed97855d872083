// The participants of the meeting room the user is in: loaded when the user
// joins a room, then changed one participant at a time as others enter and
// leave. Identifiers compare exactly. UI thread; the room manager changes it
// under its lock.
#pragma once

#include "conference/ConfRecords.h"
#include "conference/MngrServer.h"
#include "conference/RecordArray.h"
#include "view/ConferenceHost.h"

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
    // The participant as the camera view asks for it (its host's answer);
    // FALSE for one not in the list.
    BOOL FindParticipant(const wchar_t* id, CRoomParticipant* participant);
    // Removes the first participant with the identifier.
    void Remove(const wchar_t* id);

    // Appends a participant as it stands; its index.
    int Add(const CConfUserInfo& user);
    // The first participant with the key, or null.
    CConfUserInfo* FindByKey(const wchar_t* key);
    // The first participant whose role is "Lecturer", or null.
    CConfUserInfo* FindLecturer();
    // The first participant other than ownId whose role is "Monitor",
    // "Student" or "Supportor", or null.
    CConfUserInfo* FindOtherAttendee(const wchar_t* ownId);
    // Whether the participant's role is one of the roles a room knows.
    bool HasKnownRole(const wchar_t* id);
    // Participants other than ownId with the role ("Monitor", "Guest" or
    // "Student" are the ones counted).
    int CountOthersWithRole(const wchar_t* ownId, const wchar_t* role);
    // Flag queries of a participant; false for one not in the list.
    bool IsFlagBSet(const wchar_t* id);   // flag B is not 'N'
    bool IsFlagFSet(const wchar_t* id);   // flag F is not 'N'
    bool IsFlagDOne(const wchar_t* id);   // flag D is '1'
    // Setters by identifier; no effect for one not in the list.
    void SetFlagB(const wchar_t* id, wchar_t flag);
    void SetFlagF(const wchar_t* id, wchar_t flag);
    void SetSpare(const wchar_t* id, int spare);
};

extern CMngrConfUserList g_mngrConfUserList;
