/*
 * Fills the list of a room's participants from one server reply and answers questions about them.
 * Load empties the list, asks the server and passes the reply to SplitRecords, which hands each
 * record to ParseRecord, where a repeated identifier is dropped. The flag queries and the setters
 * go through FindById, so they work on the first match and tolerate an identifier that is not
 * listed.
 */
#include "conference/MngrConfUserList.h"

#include <vector>

#include "conference/ServerProtocol.h"

int CMngrConfUserList::Load(CMngrServer& server, int room)
{
    // Cleared before the request, so a failed one cannot leave the previous room's participants
    // behind.
    Clear();
    std::vector<wchar_t> reply(kServerBufferChars, L'\0');
    int length = 0;
    if (!server.GetRoomUserList(room, reply.data(), length))
        return 0;
    SplitRecords(reply.data(), length);
    return 1;
}

void CMngrConfUserList::SplitRecords(const wchar_t* text, int length)
{
    Reserve(static_cast<size_t>(CountReplyRecords(text, length)));
    // The result of ParseRecord is dropped on purpose: an unreadable or repeated record is skipped
    // and the ones after it are still read.
    SplitReplyRecords(text, length, [this](const wchar_t* record, int chars) { ParseRecord(record, chars); });
}

int CMngrConfUserList::ParseRecord(const wchar_t* record, int length)
{
    CConfUserInfo user;
    // Parsing comes first because the search needs the identifier it fills in.
    if (!ParseConfUserRecord(record, length, user) || FindById(user.userId) != nullptr)
        return 0;
    Append(user);
    return 1;
}

CConfUserInfo* CMngrConfUserList::FindById(const wchar_t* id)
{
    return FindFirst([id](const CConfUserInfo& user) { return SameId(user.userId, id); });
}

BOOL CMngrConfUserList::FindParticipant(const wchar_t* id, CRoomParticipant* participant)
{
    const CConfUserInfo* user = FindById(id);
    if (user == nullptr)
        return FALSE;
    participant->name = user->name;
    participant->localAddress = user->localAddress;
    participant->publicAddress = user->publicAddress;
    participant->publicPort = static_cast<unsigned>(user->publicPort);
    return TRUE;
}

void CMngrConfUserList::Remove(const wchar_t* id)
{
    RemoveFirst([id](const CConfUserInfo& user) { return SameId(user.userId, id); });
}

int CMngrConfUserList::Add(const CConfUserInfo& user)
{
    // No check for a repeated identifier here, unlike ParseRecord. With three participants listed,
    // the new one gets index 3.
    Append(user);
    return GetCount() - 1;
}

CConfUserInfo* CMngrConfUserList::FindByKey(const wchar_t* key)
{
    return FindFirst([key](const CConfUserInfo& user) { return SameId(user.key, key); });
}

CConfUserInfo* CMngrConfUserList::FindLecturer()
{
    // The whole role is compared, so "Lecturer2" and "Lecturer3" are not found here although
    // HasKnownRole accepts them.
    return FindFirst([](const CConfUserInfo& user) { return SameId(user.role, L"Lecturer"); });
}

CConfUserInfo* CMngrConfUserList::FindOtherAttendee(const wchar_t* ownId)
{
    return FindFirst([ownId](const CConfUserInfo& user) {
        return !SameId(user.userId, ownId)
               && (SameId(user.role, L"Monitor") || SameId(user.role, L"Student") || SameId(user.role, L"Supportor"));
    });
}

bool CMngrConfUserList::HasKnownRole(const wchar_t* id)
{
    static const wchar_t* const kRoles[] = {L"Lecturer", L"Lecturer2", L"Lecturer3", L"Monitor",
                                            L"Guest",    L"Student",   L"Supportor"};
    const CConfUserInfo* user = FindById(id);
    if (user == nullptr)
        return false;
    for (const wchar_t* role : kRoles) {
        if (SameId(user->role, role))
            return true;
    }
    return false;
}

int CMngrConfUserList::CountOthersWithRole(const wchar_t* ownId, const wchar_t* role)
{
    int count = 0;
    for (int i = 0; i < GetCount(); ++i) {
        const CConfUserInfo* user = GetAt(i);
        // With the own user and two others as "Student", asking for "Student" gives 2.
        if (!SameId(user->userId, ownId) && SameId(user->role, role))
            ++count;
    }
    return count;
}

bool CMngrConfUserList::IsFlagBSet(const wchar_t* id)
{
    const CConfUserInfo* user = FindById(id);
    // Any character but 'N' counts as set, whereas IsFlagDOne accepts '1' alone.
    return user != nullptr && user->flagB != L'N';
}

bool CMngrConfUserList::IsFlagFSet(const wchar_t* id)
{
    const CConfUserInfo* user = FindById(id);
    return user != nullptr && user->flagF != L'N';
}

bool CMngrConfUserList::IsFlagDOne(const wchar_t* id)
{
    const CConfUserInfo* user = FindById(id);
    return user != nullptr && user->flagD == L'1';
}

void CMngrConfUserList::SetFlagB(const wchar_t* id, wchar_t flag)
{
    // Changes the local record only; nothing is sent to the server.
    if (CConfUserInfo* user = FindById(id))
        user->flagB = flag;
}

void CMngrConfUserList::SetFlagF(const wchar_t* id, wchar_t flag)
{
    if (CConfUserInfo* user = FindById(id))
        user->flagF = flag;
}

void CMngrConfUserList::SetSpare(const wchar_t* id, int spare)
{
    if (CConfUserInfo* user = FindById(id))
        user->spare = spare;
}
