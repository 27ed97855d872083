#include "conference/MngrConfUserList.h"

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
    SplitReplyRecords(text, length, [this](const wchar_t* record, int chars) { ParseRecord(record, chars); });
}

int CMngrConfUserList::ParseRecord(const wchar_t* record, int length)
{
    CConfUserInfo user;
    if (!ParseConfUserRecord(record, length, user) || FindById(user.userId) != nullptr)
        return 0;
    m_users.push_back(user);
    return 1;
}

CConfUserInfo* CMngrConfUserList::GetAt(int i)
{
    if (i < 0 || i >= GetCount())
        return nullptr;
    return &m_users[static_cast<size_t>(i)];
}

CConfUserInfo* CMngrConfUserList::FindById(const wchar_t* id)
{
    for (CConfUserInfo& user : m_users) {
        if (SameId(user.userId, id))
            return &user;
    }
    return nullptr;
}

void CMngrConfUserList::Remove(const wchar_t* id)
{
    for (auto it = m_users.begin(); it != m_users.end(); ++it) {
        if (SameId(it->userId, id)) {
            m_users.erase(it);
            return;
        }
    }
}
