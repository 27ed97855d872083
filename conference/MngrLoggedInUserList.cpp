/*
 * Keeps the logged-in users in an array, with an index from the lower-case identifier to the
 * position of its first user and the number of users sharing it. FindById can thus go straight to
 * a user, but every append and removal must change array and index together. Load reads the users
 * page by page, while ParseRecordReplacing takes in a single user later.
 */
#include "conference/MngrLoggedInUserList.h"

#include <cwctype>
#include <vector>

#include "conference/ServerProtocol.h"

namespace {

// Two identifiers are the same ignoring case exactly when their lower-case
// forms are equal (SameIdIgnoringCase).
std::wstring IndexKey(const wchar_t* id)
{
    std::wstring key(id);
    for (wchar_t& c : key)
        c = static_cast<wchar_t>(std::towlower(c));
    return key;
}

}  // namespace

void CMngrLoggedInUserList::Clear()
{
    CRecordArray<CLoggedInUserInfo>::Clear();
    m_index.clear();
}

void CMngrLoggedInUserList::AppendIndexed(const CLoggedInUserInfo& user)
{
    int position = GetCount();
    Append(user);
    // For an identifier already present, emplace changes nothing, so the first position stays and
    // only the count grows. "Kim" at 0 and "kim" at 4 share one entry with position 0 and count 2.
    auto inserted = m_index.emplace(IndexKey(user.userId), IndexEntry{position, 0});
    ++inserted.first->second.count;
}

int CMngrLoggedInUserList::Load(CMngrServer& server)
{
    Clear();
    int count = server.GetUserListAllCount();
    if (count <= 0)
        return 0;
    // Rounds up: with a page size of 100, 250 users take 3 pages and 200 take 2.
    int pages = count / PageSize + (count % PageSize != 0 ? 1 : 0);
    std::vector<wchar_t> reply(kServerBufferChars);
    for (int page = 0; page < pages; ++page) {
        // The buffer is reused, so the previous page's text is wiped first.
        std::fill(reply.begin(), reply.end(), L'\0');
        int length = 0;
        // A failed or empty page ends the loading, and the users read so far are kept.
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
    // Unlike the room's list, a repeated identifier is appended here and counted in the index.
    AppendIndexed(user);
    return 1;
}

int CMngrLoggedInUserList::ParseRecordReplacing(const wchar_t* record, int length)
{
    CLoggedInUserInfo user;
    if (!ParseLoggedInUserRecord(record, length, user))
        return 0;
    // Done after parsing, so an unreadable record does not cost the user the old entry. The new
    // record goes to the end.
    Remove(user.userId);
    AppendIndexed(user);
    return 1;
}

CLoggedInUserInfo* CMngrLoggedInUserList::FindById(const wchar_t* id)
{
    if (id == nullptr)
        return nullptr;
    auto found = m_index.find(IndexKey(id));
    return found != m_index.end() ? GetAt(found->second.first) : nullptr;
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

// The identifier is read again after the record is gone, so it must not point into the list's own
// records.
void CMngrLoggedInUserList::Remove(const wchar_t* id)
{
    if (id == nullptr)
        return;
    auto found = m_index.find(IndexKey(id));
    if (found == m_index.end())
        return;
    const int removed = found->second.first;
    RemoveAt(removed);
    // The users after it move up by one.
    for (auto& entry : m_index) {
        // Removing position 2 turns 3 into 2 and 5 into 4, while 1 stays.
        if (entry.second.first > removed)
            --entry.second.first;
    }
    if (--found->second.count == 0) {
        m_index.erase(found);
        return;
    }
    // The next user with the identifier is now the first.
    for (int i = removed; i < GetCount(); ++i) {
        // The search can start at the removed position because no earlier user has this
        // identifier. With "Kim" at 1 and 4, removing the first leaves the other at 3, which
        // becomes the entry's position.
        if (SameIdIgnoringCase(GetAt(i)->userId, id)) {
            found->second.first = i;
            return;
        }
    }
}
