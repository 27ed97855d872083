/*
 * Keeps the room list in step with one server reply and looks rooms up by number. Load passes the
 * reply to SplitReplyRecords, whose callback AddPacket parses a record and appends it. Lookups and
 * removal take the first match, so a duplicate number stays hidden behind the earlier room.
 */
#include "conference/MngrSubRoomList.h"

#include <vector>

#include "conference/ServerProtocol.h"
#include "foundation/LoggerBinding.h"

void LogRoomField(const wchar_t* field)
{
    LogWriteln(0, L"1==> CMngrSubRoomList::AddPacket => %s", field);
}

int CMngrSubRoomList::Load(CMngrServer& server, int value)
{
    // Cleared before the request, so a failed one leaves an empty list, not the old rooms.
    Clear();
    std::vector<wchar_t> reply(kServerBufferChars, L'\0');
    int length = 0;
    if (!server.GetSubRoomList(value, reply.data(), length))
        return 0;
    // AddPacket's result is dropped: a record that fails to parse is left out and Load still
    // returns 1.
    SplitReplyRecords(reply.data(), length, [this](const wchar_t* record, int chars) { AddPacket(record, chars); });
    return 1;
}

int CMngrSubRoomList::AddPacket(const wchar_t* record, int length)
{
    CSubRoomInfo room;
    if (!ParseSubRoomRecord(record, length, room, &LogRoomField))
        return 0;
    Append(room);
    return 1;
}

CSubRoomInfo* CMngrSubRoomList::FindByRoom(int room)
{
    // The pointer refers into the array's storage, so a later append, removal or Clear can leave
    // it dangling.
    return FindFirst([room](const CSubRoomInfo& info) { return info.room == room; });
}

CSubRoomInfo* CMngrSubRoomList::AddMemberCount(int room, int delta)
{
    CSubRoomInfo* info = FindByRoom(room);
    if (info != nullptr)
        info->memberCount += delta;
    return info;
}

const wchar_t* CMngrSubRoomList::GetText1(int room)
{
    const CSubRoomInfo* info = FindByRoom(room);
    return info != nullptr ? info->text1 : nullptr;
}

const wchar_t* CMngrSubRoomList::GetText4(int room)
{
    const CSubRoomInfo* info = FindByRoom(room);
    return info != nullptr ? info->text4 : nullptr;
}

void CMngrSubRoomList::RemoveRoom(int room)
{
    RemoveFirst([room](const CSubRoomInfo& info) { return info.room == room; });
}
