#include "conference/MngrSubRoomList.h"

#include "conference/ServerProtocol.h"
#include "foundation/LoggerBinding.h"

void LogRoomField(const wchar_t* field)
{
    LogWriteln(0, L"1==> CMngrSubRoomList::AddPacket => %s", field);
}

int CMngrSubRoomList::Load(CMngrServer& server, int value)
{
    Clear();
    std::vector<wchar_t> reply(kServerBufferChars, L'\0');
    int length = 0;
    if (!server.GetSubRoomList(value, reply.data(), length))
        return 0;
    SplitReplyRecords(reply.data(), length, [this](const wchar_t* record, int chars) { AddPacket(record, chars); });
    return 1;
}

int CMngrSubRoomList::AddPacket(const wchar_t* record, int length)
{
    CSubRoomInfo room;
    if (!ParseSubRoomRecord(record, length, room, &LogRoomField))
        return 0;
    m_rooms.push_back(room);
    return 1;
}

CSubRoomInfo* CMngrSubRoomList::GetAt(int i)
{
    if (i < 0 || i >= GetCount())
        return nullptr;
    return &m_rooms[static_cast<size_t>(i)];
}

CSubRoomInfo* CMngrSubRoomList::FindByRoom(int room)
{
    for (CSubRoomInfo& info : m_rooms) {
        if (info.room == room)
            return &info;
    }
    return nullptr;
}

CSubRoomInfo* CMngrSubRoomList::AddMemberCount(int room, int delta)
{
    CSubRoomInfo* info = FindByRoom(room);
    if (info != nullptr)
        info->memberCount += delta;
    return info;
}
