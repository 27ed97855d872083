#include "conference/MngrConfUserList.h"

#include <vector>

#include "conference/ServerProtocol.h"

int CMngrConfUserList::Load(CMngrServer& server, int room)
{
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
    SplitReplyRecords(text, length, [this](const wchar_t* record, int chars) { ParseRecord(record, chars); });
}

int CMngrConfUserList::ParseRecord(const wchar_t* record, int length)
{
    CConfUserInfo user;
    if (!ParseConfUserRecord(record, length, user) || FindById(user.userId) != nullptr)
        return 0;
    Append(user);
    return 1;
}

CConfUserInfo* CMngrConfUserList::FindById(const wchar_t* id)
{
    return FindFirst([id](const CConfUserInfo& user) { return SameId(user.userId, id); });
}

void CMngrConfUserList::Remove(const wchar_t* id)
{
    RemoveFirst([id](const CConfUserInfo& user) { return SameId(user.userId, id); });
}
