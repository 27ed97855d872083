// The conference client's records and lists: how a reply is cut into
// records and fields, which field fills which member, how the lists search
// and remove, and how the logged-in list pages through the server's users.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "conference/ConfRecords.h"
#include "conference/MngrConfUserList.h"
#include "conference/MngrLoggedInUserList.h"
#include "conference/MngrServer.h"
#include "conference/MngrSubRoomList.h"
#include "interfaces/ruvoserver.h"

namespace {

// Fields joined by U+0001, without a closing separator.
std::wstring Fields(const std::vector<std::wstring>& fields)
{
    // The separator goes before every field but the first, so an empty last field leaves the text
    // ending in U+0001: a, b and an empty field become a, U+0001, b, U+0001.
    std::wstring text;
    for (size_t i = 0; i < fields.size(); ++i)
        text += (i > 0 ? L"\x0001" : L"") + fields[i];
    return text;
}

// Nine fields, the number a logged-in user needs: identifier, name, four flags, room and two
// texts. The closing U+0002 lets records be joined into a reply by simple addition.
std::wstring UserRecord(const std::wstring& id, const std::wstring& room = L"0")
{
    return Fields({id, L"name of " + id, L"N", L"N", L"N", L"N", room, L"t1", L"t2"}) + L"\x0002";
}

// Seventeen fields, where sixteen are refused in the test below. The flag fields hold different
// letters, so a parser that puts one into the wrong member is caught.
std::wstring ParticipantRecord(const std::wstring& id)
{
    return Fields({id, L"M", L"name", L"D", L"B", L"C", L"E", L"F", L"", L"10.0.0.5", L"Student", L"1.2.3.4", L"7100",
                   L"5.6.7.8", L"", L"", L"key"}) + L"\x0002";
}

struct UserCase {
    const char* name;
    std::wstring record;
    bool added;
    std::wstring id;
    std::wstring userName;
    int room;
    std::wstring flags;
    std::wstring text2;
};

TEST(ConfLists, LoggedInUserRecords)
{
    // Some literals are split after a separator because a hex escape takes in every hex digit that
    // follows, so a, b or 7 right behind it would change the character. In the fourth record
    // U+0002 ends a field, as ParseRecord gets one record already cut out. The flag field bx shows
    // that only a flag's first character is kept.
    const UserCase cases[] = {
        {"nine fields", Fields({L"grp(kim)", L"Kim", L"a", L"bx", L"c", L"d", L"7", L"t1", L"t2"}), true, L"grp(kim)",
         L"Kim", 7, L"abcd", L"t2"},
        {"eight fields", Fields({L"grp(kim)", L"Kim", L"a", L"b", L"c", L"d", L"7", L"t1"}), false, L"", L"", 0, L"", L""},
        {"a closing separator gives an empty last field",
         Fields({L"grp(kim)", L"Kim", L"a", L"b", L"c", L"d", L"7", L"t1", L""}), true, L"grp(kim)", L"Kim", 7, L"abcd",
         L""},
        {"record end as field separator", L"grp(kim)\x0001Kim\x0002" L"a\x0001" L"b\x0001" L"c\x0001" L"d\x0001" L"7\x0001t1\x0001t2",
         true, L"grp(kim)", L"Kim", 7, L"abcd", L"t2"},
        {"empty flags and a room without digits", Fields({L"x", L"", L"", L"", L"", L"", L"room", L"", L""}), true, L"x",
         L"", 0, L"", L""},
        {"a signed room after blanks", Fields({L"x", L"", L"N", L"N", L"N", L"N", L"  -12abc", L"", L""}), true, L"x",
         L"", -12, L"NNNN", L""},
        {"over-long fields are cut to their width less one",
         Fields({std::wstring(80, L'i'), std::wstring(45, L'n'), L"N", L"N", L"N", L"N", L"0", L"", std::wstring(99, L't')}),
         true, std::wstring(49, L'i'), std::wstring(39, L'n'), 0, L"NNNN", std::wstring(39, L't')},
        {"a room beyond an int is held at its limit", Fields({L"x", L"", L"N", L"N", L"N", L"N", L"99999999999", L"", L""}),
         true, L"x", L"", INT_MAX, L"NNNN", L""},
        {"empty", L"", false, L"", L"", 0, L"", L""},
    };
    for (const UserCase& c : cases) {
        CMngrLoggedInUserList list;
        EXPECT_EQ(c.added ? 1 : 0, list.ParseRecord(c.record.c_str(), static_cast<int>(c.record.size()))) << c.name;
        ASSERT_EQ(c.added ? 1 : 0, list.GetCount()) << c.name;
        if (!c.added)
            continue;
        const CLoggedInUserInfo* user = list.GetAt(0);
        EXPECT_EQ(c.id, user->userId) << c.name;
        EXPECT_EQ(c.userName, user->name) << c.name;
        EXPECT_EQ(c.room, user->room) << c.name;
        // The four flags are copied as a range and then read through c_str, which ends at the
        // first null. Four unset flags therefore equal an empty text and not a string of four
        // nulls.
        EXPECT_EQ(c.flags, std::wstring(user->flags, user->flags + 4).c_str()) << c.name;
        EXPECT_EQ(c.text2, user->text2) << c.name;
    }
}

struct SplitCase {
    const char* name;
    std::wstring reply;
    std::vector<std::wstring> records;
};

TEST(ConfLists, RepliesAreCutAtRecordEnds)
{
    const SplitCase cases[] = {
        {"closed records", L"a\x0001" L"b\x0002" L"c\x0002", {L"a\x0001" L"b", L"c"}},
        {"two ends in a row give no record", L"a\x0002\x0002" L"c", {L"a", L"c"}},
        {"text after the last end is a record", L"a\x0002" L"b", {L"a", L"b"}},
        {"only ends", L"\x0002\x0002", {}},
        {"empty", L"", {}},
    };
    for (const SplitCase& c : cases) {
        std::vector<std::wstring> got;
        // The callback gets a start and a length, and the copy is made from both, so nothing here
        // relies on a null after a record.
        SplitReplyRecords(c.reply.c_str(), static_cast<int>(c.reply.size()),
                          [&](const wchar_t* record, int length) { got.emplace_back(record, record + length); });
        EXPECT_EQ(c.records, got) << c.name;
    }
}

TEST(ConfLists, ParticipantRecordsAndDefaults)
{
    CMngrConfUserList list;
    // Five records give three participants: grp(kim) twice, GRP(KIM), one of 16 fields, and
    // grp(lee) with 17 fields of which only the identifier and the name are filled. The last shows
    // that empty fields still count.
    std::wstring reply = ParticipantRecord(L"grp(kim)") + ParticipantRecord(L"grp(kim)") + ParticipantRecord(L"GRP(KIM)")
                         + Fields({L"short", L"M", L"n", L"N", L"N", L"N", L"N", L"N", L"", L"", L"", L"", L"", L"", L"",
                                   L""}) + L"\x0002"
                         + Fields({L"grp(lee)", L"", L"n", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"",
                                   L"", L""}) + L"\x0002";
    list.SplitRecords(reply.c_str(), static_cast<int>(reply.size()));
    // The same identifier once; another case is another participant; 16
    // fields are not a participant.
    ASSERT_EQ(3, list.GetCount());
    const CConfUserInfo* kim = list.FindById(L"grp(kim)");
    ASSERT_NE(nullptr, kim);
    EXPECT_EQ(L'M', kim->flagA);
    // Fields 3 to 7 fill flagD, flagB, flagC, flagE and flagF, an order that is not alphabetical.
    // ParticipantRecord gives each field its member's letter, so DBCEF proves that each one landed
    // in its own member.
    EXPECT_EQ(std::wstring(L"DBCEF"), std::wstring({kim->flagD, kim->flagB, kim->flagC, kim->flagE, kim->flagF}));
    EXPECT_EQ(std::wstring(L"name"), kim->name);
    EXPECT_EQ(std::wstring(L"10.0.0.5"), kim->localAddress);
    EXPECT_EQ(std::wstring(L"Student"), kim->role);
    EXPECT_EQ(std::wstring(L"1.2.3.4"), kim->publicAddress);
    EXPECT_EQ(7100, kim->publicPort);
    EXPECT_EQ(std::wstring(L"5.6.7.8"), kim->extraAddress);
    EXPECT_EQ(std::wstring(L"key"), kim->key);
    EXPECT_EQ(0, kim->spare);
    const CConfUserInfo* lee = list.FindById(L"grp(lee)");
    ASSERT_NE(nullptr, lee);
    EXPECT_EQ(L'\0', lee->flagA) << "an empty field 1";
    EXPECT_EQ(0, lee->publicPort) << "an empty field 12";
    // Exact identifiers only.
    EXPECT_EQ(nullptr, list.FindById(L"Grp(Kim)"));
    // Removal compares exactly as well: grp(KIM) matches neither spelling and leaves three, while
    // GRP(KIM) takes out one entry and leaves grp(kim).
    list.Remove(L"grp(KIM)");
    EXPECT_EQ(3, list.GetCount());
    list.Remove(L"GRP(KIM)");
    EXPECT_EQ(2, list.GetCount());
    EXPECT_NE(nullptr, list.FindById(L"grp(kim)"));
    EXPECT_EQ(nullptr, list.GetAt(2));
    EXPECT_EQ(nullptr, list.GetAt(-1));
}

// The camera view's host finds the room's participants here: a pane
// connects the relay and names the frame with what the record gave.
TEST(ConfLists, ParticipantsAsTheCameraViewAsks)
{
    CMngrConfUserList list;
    // The two addresses differ so that an exchange of field 9, the local one, with field 11, the
    // public one, would show. The port arrives as text in field 12 and is compared as an unsigned
    // number.
    std::wstring reply = Fields({L"grp(lee)", L"M", L"Lee", L"D", L"B", L"C", L"E", L"F", L"", L"192.168.7.7",
                                 L"Student", L"10.9.9.9", L"7100", L"5.6.7.8", L"", L"", L"key"}) + L"\x0002";
    list.SplitRecords(reply.c_str(), static_cast<int>(reply.size()));
    CRoomParticipant lee;
    ASSERT_TRUE(list.FindParticipant(L"grp(lee)", &lee));
    EXPECT_EQ(std::wstring(L"Lee"), lee.name.GetString());
    EXPECT_EQ(std::wstring(L"192.168.7.7"), lee.localAddress.GetString());
    EXPECT_EQ(std::wstring(L"10.9.9.9"), lee.publicAddress.GetString());
    EXPECT_EQ(7100u, lee.publicPort);
    CRoomParticipant other;
    EXPECT_FALSE(list.FindParticipant(L"grp(LEE)", &other)) << "participants are found by exact identifier";
    EXPECT_FALSE(list.FindParticipant(L"grp(kim)", &other));
}

// Roles, flags and keys of the participants: the own user is left out of
// the attendee search and the counts.
TEST(ConfLists, ParticipantRolesFlagsAndKeys)
{
    CMngrConfUserList list;
    // Fills only identifier, role and key, so the flags keep the values a new CConfUserInfo starts
    // with, which the end of this test depends on. Add returns the new entry's index.
    auto add = [&](const wchar_t* id, const wchar_t* role, const wchar_t* key) {
        CConfUserInfo user;
        CopyReplyText(user.userId, id);
        CopyReplyText(user.role, role);
        CopyReplyText(user.key, key);
        return list.Add(user);
    };
    EXPECT_EQ(0, add(L"grp(me)", L"Student", L"k0"));
    EXPECT_EQ(1, add(L"grp(kim)", L"Guest", L"k1"));
    EXPECT_EQ(2, add(L"grp(lee)", L"Lecturer2", L"k2"));
    EXPECT_EQ(3, add(L"grp(park)", L"Student", L"k3"));
    EXPECT_EQ(4, add(L"grp(choi)", L"student", L"k4"));

    EXPECT_EQ(nullptr, list.FindLecturer()) << "\"Lecturer2\" is not \"Lecturer\"";
    add(L"grp(han)", L"Lecturer", L"k5");
    ASSERT_NE(nullptr, list.FindLecturer());
    EXPECT_EQ(std::wstring(L"grp(han)"), list.FindLecturer()->userId);
    ASSERT_NE(nullptr, list.FindOtherAttendee(L"grp(me)"));
    // The search goes in list order and wants exactly Student: grp(me) is skipped as the own user,
    // Guest and Lecturer2 do not match, and grp(park) is next. An own identifier that is not in
    // the list skips nobody, so the first Student is then grp(me) itself.
    EXPECT_EQ(std::wstring(L"grp(park)"), list.FindOtherAttendee(L"grp(me)")->userId);
    EXPECT_EQ(std::wstring(L"grp(me)"), list.FindOtherAttendee(L"grp(nobody)")->userId);
    EXPECT_EQ(1, list.CountOthersWithRole(L"grp(me)", L"Student"));
    EXPECT_EQ(1, list.CountOthersWithRole(L"grp(me)", L"Guest"));
    EXPECT_EQ(0, list.CountOthersWithRole(L"grp(me)", L"Monitor"));
    EXPECT_TRUE(list.HasKnownRole(L"grp(lee)"));
    EXPECT_FALSE(list.HasKnownRole(L"grp(choi)")) << "roles compare exactly";
    EXPECT_FALSE(list.HasKnownRole(L"grp(nobody)"));
    ASSERT_NE(nullptr, list.FindByKey(L"k3"));
    EXPECT_EQ(std::wstring(L"grp(park)"), list.FindByKey(L"k3")->userId);
    EXPECT_EQ(nullptr, list.FindByKey(L"K3"));

    // A new participant's flags are 'N': none set until changed.
    EXPECT_FALSE(list.IsFlagBSet(L"grp(kim)"));
    EXPECT_FALSE(list.IsFlagFSet(L"grp(kim)"));
    EXPECT_FALSE(list.IsFlagDOne(L"grp(kim)"));
    list.SetFlagB(L"grp(kim)", L'Y');
    list.SetFlagF(L"grp(lee)", L'Y');
    list.SetSpare(L"grp(kim)", 42);
    list.FindById(L"grp(park)")->flagD = L'1';
    EXPECT_TRUE(list.IsFlagBSet(L"grp(kim)"));
    EXPECT_FALSE(list.IsFlagFSet(L"grp(kim)"));
    EXPECT_TRUE(list.IsFlagFSet(L"grp(lee)"));
    EXPECT_TRUE(list.IsFlagDOne(L"grp(park)"));
    EXPECT_EQ(42, list.FindById(L"grp(kim)")->spare);
    list.SetFlagB(L"grp(nobody)", L'Y');
    EXPECT_FALSE(list.IsFlagBSet(L"grp(nobody)"));
}

TEST(ConfLists, LoggedInListSearchesIgnoringCase)
{
    CMngrLoggedInUserList list;
    // Two identifiers differ only in case, and the list keeps both although its searches treat
    // them as equal. Room 3 marks the second, so it can be recognised once the first is gone.
    std::wstring reply = UserRecord(L"grp(Kim)") + UserRecord(L"grp(lee)") + UserRecord(L"GRP(KIM)", L"3");
    list.SplitRecords(reply.c_str(), static_cast<int>(reply.size()));
    ASSERT_EQ(3, list.GetCount());
    EXPECT_TRUE(list.Contains(L"GRP(LEE)"));
    EXPECT_FALSE(list.Contains(L"grp(le)"));
    EXPECT_EQ(list.GetAt(0), list.FindById(L"grp(kim)")) << "the first of two";
    list.SetName(L"GRP(lee)", L"Lee");
    EXPECT_EQ(std::wstring(L"Lee"), list.FindById(L"grp(lee)")->name);
    list.SetName(L"grp(lee)", std::wstring(60, L'x').c_str());
    EXPECT_EQ(std::wstring(39, L'x'), list.FindById(L"grp(lee)")->name);
    list.SetRoom(L"grp(LEE)", 9);
    EXPECT_EQ(9, list.FindById(L"grp(lee)")->room);
    list.SetRoom(L"nobody", 9);
    list.SetName(L"nobody", L"x");
    // Removing removes the first match only.
    list.Remove(L"grp(kim)");
    ASSERT_EQ(2, list.GetCount());
    EXPECT_EQ(3, list.FindById(L"grp(kim)")->room);
}

// The list finds users through an index beside it: after any run of logins,
// replaced records, logouts and clears, each identifier must find the user a
// walk of the list finds first.
TEST(ConfLists, LoggedInListIndexAgreesWithTheListAfterEveryChange)
{
    CMngrLoggedInUserList list;
    // Six spellings of four identifiers when case is ignored: a and c exist twice, so the index
    // has to find the second match once the first is removed.
    const std::vector<std::wstring> ids = {L"grp(a)", L"GRP(A)", L"grp(b)", L"grp(c)", L"Grp(C)", L"grp(d)"};
    uint32_t seed = 7;
    // A linear congruential generator with a constant seed, so a failure comes back at the same
    // step. The upper half is used because the low bits of such a generator repeat after short
    // cycles.
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    for (int step = 0; step < 2000; ++step) {
        const std::wstring& id = ids[next(static_cast<uint32_t>(ids.size()))];
        std::wstring record = UserRecord(id, std::to_wstring(step).c_str());
        // Of ten draws four parse a record, two parse it replacing, and three remove. The tenth
        // clears the list one time in eight, about every 80 steps, which leaves the list room to
        // grow in between.
        switch (next(10)) {
        case 0: case 1: case 2: case 3:
            list.ParseRecord(record.c_str(), static_cast<int>(record.size()));
            break;
        case 4: case 5:
            list.ParseRecordReplacing(record.c_str(), static_cast<int>(record.size()));
            break;
        case 6: case 7: case 8:
            list.Remove(id.c_str());
            break;
        default:
            if (next(8) == 0)
                list.Clear();
        }
        for (const std::wstring& probe : ids) {
            // The plain walk is the reference: the first entry equal but for case, or null.
            // Comparing pointers catches an index that misses an entry, keeps a removed one or
            // finds a later match.
            const CLoggedInUserInfo* walked = nullptr;
            for (int i = 0; i < list.GetCount() && walked == nullptr; ++i) {
                if (SameIdIgnoringCase(list.GetAt(i)->userId, probe.c_str()))
                    walked = list.GetAt(i);
            }
            ASSERT_EQ(walked, list.FindById(probe.c_str())) << "step " << step << ", identifier " << (&probe - &ids[0]);
        }
    }
}

TEST(ConfLists, RoomRecordsAndMemberCounts)
{
    CMngrSubRoomList list;
    std::vector<std::wstring> seen;
    // Twelve fields with different values, so that a member filled from the wrong place shows:
    // field 0 is the room, 1 and 4 are texts, 9 is the member count and 11 the last text.
    std::wstring full = Fields({L"12", L"owner", L"t2", L"t3", L"notice", L"5", L"t6", L"7", L"8", L"2", L"t10", L"t11"});
    CSubRoomInfo room;
    ASSERT_TRUE(ParseSubRoomRecord(full.c_str(), static_cast<int>(full.size()), room,
                                   [&](const wchar_t* field) { seen.push_back(field); }));
    EXPECT_EQ(12u, seen.size()) << "every field read is observed";
    EXPECT_EQ(12, room.room);
    EXPECT_EQ(std::wstring(L"owner"), room.text1);
    EXPECT_EQ(std::wstring(L"notice"), room.text4);
    EXPECT_EQ(2, room.memberCount);
    EXPECT_EQ(std::wstring(L"t11"), room.text11);
    std::wstring eleven = Fields({L"13", L"", L"", L"", L"", L"", L"", L"", L"", L"", L""});
    EXPECT_EQ(1, list.AddPacket(full.c_str(), static_cast<int>(full.size())));
    EXPECT_EQ(0, list.AddPacket(eleven.c_str(), static_cast<int>(eleven.size())));
    ASSERT_EQ(1, list.GetCount());
    EXPECT_EQ(3, list.AddMemberCount(12, 1)->memberCount);
    EXPECT_EQ(2, list.AddMemberCount(12, -1)->memberCount);
    EXPECT_EQ(nullptr, list.AddMemberCount(13, 1));
    EXPECT_EQ(nullptr, list.FindByRoom(0));
    EXPECT_EQ(std::wstring(L"owner"), list.GetText1(12));
    EXPECT_EQ(std::wstring(L"notice"), list.GetText4(12));
    EXPECT_EQ(nullptr, list.GetText1(13));
    list.RemoveRoom(13);
    EXPECT_EQ(1, list.GetCount());
    list.RemoveRoom(12);
    EXPECT_EQ(0, list.GetCount());
}

// Pages of the logged-in list through the server library's mock.
class ConfListPaging : public ::testing::Test
{
protected:
    // The mock is a switch for the whole library, so TearDown has to turn it off again. Tests also
    // call it with 1 between cases, counting on it to drop earlier replies and requests.
    void SetUp() override { RuvoServer_TestUseMock(1); }
    void TearDown() override { RuvoServer_TestUseMock(0); }

    void Script(unsigned short command, unsigned short status, const std::wstring& reply, int result = 1)
    {
        // result is what the library call returns, status what the reply says; the library takes
        // them in the other order. In these tests status 2 is an accepted reply and 3 a refused
        // one.
        RuvoServer_TestScriptReply(command, result, status, reply.c_str(), static_cast<int>(reply.size()));
    }
    // The start field of every page request.
    std::vector<std::wstring> PageStarts()
    {
        std::vector<std::wstring> starts;
        for (int i = 0; i < RuvoServer_TestRequestCount(); ++i) {
            unsigned short command = 0;
            wchar_t text[256] = {};
            RuvoServer_TestGetRequest(i, &command, text, 256, nullptr);
            if (command != 227)
                continue;
            std::wstring fields = text;
            // A request reads 1, U+0001, start, U+0001, 500, U+0002. For start 500 the separators
            // are at 1 and 5, and the three characters from 2 on are the start field.
            size_t first = fields.find(L'\x0001'), second = fields.find(L'\x0001', first + 1);
            EXPECT_EQ(L"1", fields.substr(0, first));
            EXPECT_EQ(L"500\x0002", fields.substr(second + 1));
            starts.push_back(fields.substr(first + 1, second - first - 1));
        }
        return starts;
    }

    CMngrServer m_server;
};

struct PagingCase {
    const char* name;
    std::wstring countReply;
    int countResult;                 // what the library returns for 226
    std::vector<std::wstring> starts;
};

TEST_F(ConfListPaging, CountDecidesThePages)
{
    // Pages hold 500 users and are requested while the start lies below the count: 500 needs start
    // 0 alone, 501 adds 500, and 1001 adds 1000. The count has to be closed by U+0002 and ends at
    // the first non-digit, so "600 users" gives two pages.
    const PagingCase cases[] = {
        {"exactly one page", L"500\x0002", 1, {L"0"}},
        {"one more than a page", L"501\x0002", 1, {L"0", L"500"}},
        {"a thousand", L"1000\x0002", 1, {L"0", L"500"}},
        {"a thousand and one", L"1001\x0002", 1, {L"0", L"500", L"1000"}},
        {"an empty count reply counts one", L"", 1, {L"0"}},
        {"none", L"0\x0002", 1, {}},
        {"a negative count", L"-5\x0002", 1, {}},
        {"no digits", L"many\x0002", 1, {}},
        {"a count without its separator", L"1000", 1, {}},
        {"a count the library did not complete", L"1000\x0002", 0, {}},
        {"digits then text", L"600 users\x0002", 1, {L"0", L"500"}},
    };
    std::wstring page = UserRecord(L"grp(a)") + UserRecord(L"grp(b)");
    for (const PagingCase& c : cases) {
        RuvoServer_TestUseMock(1);
        Script(226, 2, c.countReply, c.countResult);
        // One reply is scripted for 227 but up to three pages are requested, so the mock has to
        // give its last reply again.
        Script(227, 2, page);
        CMngrLoggedInUserList list;
        // Two users are in the list beforehand. Load is expected to return two for each page and
        // nothing more, which holds only if it empties the list first; the cases without a page
        // expect 0.
        list.SplitRecords(page.c_str(), static_cast<int>(page.size()));
        int loaded = list.Load(m_server);
        EXPECT_EQ(c.starts, PageStarts()) << c.name;
        EXPECT_EQ(static_cast<int>(c.starts.size()) * 2, loaded) << c.name << ": the list starts empty";
    }
}

TEST_F(ConfListPaging, AFailedOrEmptyPageEndsTheLoadKeepingWhatCame)
{
    struct {
        const char* name;
        std::wstring count;
        unsigned short secondStatus;
        std::wstring second;
        int secondResult;
    } const cases[] = {
        {"a refused page", L"1500\x0002", 3, UserRecord(L"grp(x)"), 1},
        {"a page not completed", L"1500\x0002", 2, UserRecord(L"grp(x)"), 0},
        {"an empty page", L"1500\x0002", 2, L"", 1},
        {"a hostile count", L"2147483647\x0002", 2, L"", 1},
        {"a count beyond an int", L"99999999999999\x0002", 2, L"", 1},
    };
    for (const auto& c : cases) {
        RuvoServer_TestUseMock(1);
        Script(226, 2, c.count);
        Script(227, 2, UserRecord(L"grp(a)") + UserRecord(L"grp(b)"));
        // The first reply for 227 answers page 0 and this one page 500. A count of 1500 calls for
        // three pages, yet only two are requested and grp(x) is not counted. Ending at an empty
        // page also bounds the work: 2147483647 would otherwise mean more than four million
        // requests.
        Script(227, c.secondStatus, c.second, c.secondResult);
        CMngrLoggedInUserList list;
        EXPECT_EQ(2, list.Load(m_server)) << c.name;
        EXPECT_EQ(2u, PageStarts().size()) << c.name;
    }
}

TEST_F(ConfListPaging, ParticipantListLoadsOrEndsEmpty)
{
    CMngrConfUserList list;
    std::wstring reply = ParticipantRecord(L"grp(a)") + ParticipantRecord(L"grp(b)");
    Script(175, 2, reply);
    // Load returns 1 for success here, not the number of entries as the logged-in list's Load
    // does.
    EXPECT_EQ(1, list.Load(m_server, 12));
    EXPECT_EQ(2, list.GetCount());
    RuvoServer_TestUseMock(1);
    Script(175, 3, reply);
    EXPECT_EQ(0, list.Load(m_server, 12));
    // The two participants of the first load are gone as well: a refused reply leaves an empty
    // list instead of the old one.
    EXPECT_EQ(0, list.GetCount());
    RuvoServer_TestUseMock(1);
    Script(175, 2, L"");
    EXPECT_EQ(0, list.Load(m_server, 12)) << "an empty reply fails";
}

}  // namespace
