#include "conference/MngrLoggedInUserList.h"

#include <vector>

#include "conference/ServerProtocol.h"

int CMngrLoggedInUserList::Load(CMngrServer& server)
{
    Clear();
    int count = server.GetUserListAllCount();
    if (count <= 0)
        return 0;
    int pages = count / PageSize + (count % PageSize != 0 ? 1 : 0);
    std::vector<wchar_t> reply(kServerBufferChars);
    for (int page = 0; page < pages; ++page) {
        std::fill(reply.begin(), reply.end(), L'\0');
        int length = 0;
        if (!server.GetUserListAll(L'1', page * PageSize, PageSize, reply.data(), length) || length <= 0)
            break;
        SplitRecords(reply.data(), length);
    }
    return GetCount();
}

void CMngrLoggedInUserList::SplitRecords(const wchar_t* text, int length)
{
    Reserve(static_cast<size_t>(CountReplyRecords(text, length)));
    SplitReplyRecords(text, length, [this](const wchar_t* record, int chars) { ParseRecord(record, chars); });
}

int CMngrLoggedInUserList::ParseRecord(const wchar_t* record, int length)
{
    CLoggedInUserInfo user;
    if (!ParseLoggedInUserRecord(record, length, user))
        return 0;
    Append(user);
    return 1;
}

int CMngrLoggedInUserList::ParseRecordReplacing(const wchar_t* record, int length)
{
    CLoggedInUserInfo user;
    if (!ParseLoggedInUserRecord(record, length, user))
        return 0;
    Remove(user.userId);
    Append(user);
    return 1;
}

CLoggedInUserInfo* CMngrLoggedInUserList::FindById(const wchar_t* id)
{
    return FindFirst([id](const CLoggedInUserInfo& user) { return SameIdIgnoringCase(user.userId, id); });
}

void CMngrLoggedInUserList::SetName(const wchar_t* id, const wchar_t* name)
{
    if (CLoggedInUserInfo* user = FindById(id))
        CopyReplyText(user->name, name);
}

void CMngrLoggedInUserList::SetRoom(const wchar_t* id, int room)
{
    if (CLoggedInUserInfo* user = FindById(id))
        user->room = room;
}

void CMngrLoggedInUserList::Remove(const wchar_t* id)
{
    RemoveFirst([id](const CLoggedInUserInfo& user) { return SameIdIgnoringCase(user.userId, id); });
}
