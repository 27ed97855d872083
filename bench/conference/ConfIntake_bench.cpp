// The conference client's event intake and its logged-in user list, at 100,
// 1,000 and 10,000 logged-in users.
//
// Parse: a reply of every user's record parsed into the logged-in list,
// beside the same parse into an array that grows by one record per append
// (how the list used to grow). Intake: server events from the server
// library's event thread through the packet queue to the dispatcher, beside
// the same events handled by a hash-indexed directory; logins ask the
// server stand-in (in this process, on loopback) for the user's record in
// both. Each pair does the same work the same number of times; their
// results are compared outside the timed runs, and each difference is a
// WRONG: line naming the size, the user and the field, with status 1:
//  - parse: every field of every user the list keeps against the grow-by-one
//    array's parse (at 10,000 users, where the array's runs are not timed,
//    against one parse into it outside the timing);
//  - intake: once, event by event, what each side holds of the event's user
//    (listed or not, and its record), so that an event without its effect
//    shows even when a later one would hide it; then the users and rooms
//    each side holds at the end, there and after a timed run.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/BenchVerdict.h"
#include "conference/ConferenceObjects.h"
#include "conference/MngrCtrlPacket.h"
#include "conference/ServerProtocol.h"
#include "foundation/AppGlobals.h"
#include "foundation/PacketQueue.h"
#include "foundation/PktParser.h"
#include "interfaces/ruvoserver.h"
#include "outside/confserver/ConfServer.h"

namespace {

// Runs of each figure; the least time of them is taken, the one least
// disturbed by other work on the machine.
const int kRuns = 5;
// The grow-by-one array copies about users² / 2 records: at 10,000 users
// its timed runs take minutes under Wine, so they run there only when asked
// (its output is still made once, for the comparison).
bool g_growByOneAlways = false;

const int kWindow = 100;   // events in flight: the queue holds 101

std::wstring UserId(int i)
{
    wchar_t id[16];
    swprintf(id, 16, L"u%06d", i);
    return id;
}

std::wstring Lower(const wchar_t* text)
{
    std::wstring out(text);
    for (wchar_t& c : out)
        c = static_cast<wchar_t>(std::towlower(c));
    return out;
}

// The records of users 0..count-1 in the server's layout, each field with
// values of its own user (name, flags, room, texts), so that a field read
// into the wrong member or from the wrong record shows.
std::wstring UserReply(int count)
{
    std::wstring reply;
    for (int i = 0; i < count; ++i) {
        std::wstring id = UserId(i);
        reply += id + L"\x0001" L"n" + id.substr(1) + L"\x0001";
        for (int f = 0; f < 4; ++f)
            reply += std::wstring(1, (i >> f & 1) ? L'Y' : L'N') + L"\x0001";
        reply += std::to_wstring(i % 37) + L"\x0001" L"a" + std::to_wstring(i % 10) + L"\x0001" L"b"
                 + std::to_wstring(i % 7) + L"\x0002";
    }
    return reply;
}

std::string Narrow(const wchar_t* text)
{
    std::string out;
    for (; *text != L'\0'; ++text)
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

// The members of a logged-in user's record, each as printable text.
const char* const kFieldNames[] = {"id", "name", "flag 1", "flag 2", "flag 3", "flag 4", "room", "text 1", "text 2"};
const int kFieldCount = sizeof(kFieldNames) / sizeof(kFieldNames[0]);

std::string FieldValue(const CLoggedInUserInfo& user, int field)
{
    switch (field) {
    case 0: return '"' + Narrow(user.userId) + '"';
    case 1: return '"' + Narrow(user.name) + '"';
    case 2: case 3: case 4: case 5: {
        const wchar_t flag[2] = {user.flags[field - 2], L'\0'};
        return flag[0] == L'\0' ? "none" : '\'' + Narrow(flag) + '\'';
    }
    case 6: return std::to_string(user.room);
    case 7: return '"' + Narrow(user.text1) + '"';
    default: return '"' + Narrow(user.text2) + '"';
    }
}

// The first member in which two records differ, or -1.
int DifferingField(const CLoggedInUserInfo& a, const CLoggedInUserInfo& b)
{
    for (int field = 0; field < kFieldCount; ++field) {
        if (FieldValue(a, field) != FieldValue(b, field))
            return field;
    }
    return -1;
}

CBenchVerdict g_verdict;

// The list against another parse of the same reply of users records, in
// order, field by field; the first difference is reported.
template <class PeerAt>
bool CompareParsed(int users, CMngrLoggedInUserList& list, const char* peerName, int peerCount, PeerAt peerAt)
{
    const int common = std::min(list.GetCount(), peerCount);
    for (int i = 0; i < common; ++i) {
        const CLoggedInUserInfo& ours = *list.GetAt(i);
        const CLoggedInUserInfo& theirs = peerAt(i);
        const int field = DifferingField(ours, theirs);
        if (field >= 0) {
            g_verdict.Wrong("parse at %d users: user %d (%s), %s: list %s, %s %s", users, i,
                            Narrow(theirs.userId).c_str(), kFieldNames[field], FieldValue(ours, field).c_str(),
                            peerName, FieldValue(theirs, field).c_str());
            return false;
        }
    }
    if (list.GetCount() != peerCount) {
        const bool listMore = list.GetCount() > peerCount;
        const CLoggedInUserInfo& extra = listMore ? *list.GetAt(common) : peerAt(common);
        g_verdict.Wrong("parse at %d users: the list holds %d users, %s %d: user %d (%s) only in %s", users,
                        list.GetCount(), peerName, peerCount, common, Narrow(extra.userId).c_str(),
                        listMore ? "the list" : peerName);
        return false;
    }
    if (common < users) {
        g_verdict.Wrong("parse at %d users: both hold %d users: user %d (%s) is missing", users, common, common,
                        Narrow(UserId(common).c_str()).c_str());
        return false;
    }
    if (common > users) {
        g_verdict.Wrong("parse at %d users: both hold %d users: user %d (%s) was not in the reply", users, common,
                        users, Narrow(list.GetAt(users)->userId).c_str());
        return false;
    }
    return true;
}

// The array the list used to be: every append makes a new block one record
// longer and moves the old records over as bytes.
class CGrowByOneList
{
public:
    ~CGrowByOneList() { std::free(m_records); }
    void Append(const CLoggedInUserInfo& user)
    {
        auto* grown = static_cast<CLoggedInUserInfo*>(std::malloc((m_count + 1) * sizeof(CLoggedInUserInfo)));
        if (m_count > 0)
            std::memcpy(static_cast<void*>(grown), m_records, m_count * sizeof(CLoggedInUserInfo));
        std::memcpy(static_cast<void*>(grown + m_count), &user, sizeof(user));
        std::free(m_records);
        m_records = grown;
        ++m_count;
    }
    int Count() const { return static_cast<int>(m_count); }
    const CLoggedInUserInfo& At(int i) const { return m_records[i]; }

private:
    CLoggedInUserInfo* m_records = nullptr;
    size_t m_count = 0;
};

double Least(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

// The intake: the library's callback queues every event, the main thread
// takes them off and hands them to a handler, as the main dialog does.
CPacketQueue* g_queue = nullptr;

int OUTSIDE_CB OnServerCommand(unsigned short command, unsigned long sub, const wchar_t* text, int length)
{
    if (text != nullptr && command != dfSVR_EVT_CONNECTION_LOST)
        g_queue->PushCommand(command, static_cast<unsigned short>(sub & 0xFFFF), text, length);
    return 1;
}

template <class Handler>
void RunEvents(const std::vector<RuvoServerTestEvent>& events, Handler handle)
{
    std::vector<wchar_t> text(CPacketNode::TextSize);
    size_t handled = 0;
    // An event the queue dropped never comes: it counts as taken, so the run
    // ends, and the drop fails the benchmark (main).
    const unsigned droppedBefore = g_queue->GetDroppedCount();
    for (size_t next = 0; next < events.size();) {
        size_t count = std::min(events.size() - next, static_cast<size_t>(kWindow));
        RuvoServer_TestInjectEvents(&events[next], static_cast<int>(count));
        next += count;
        while (handled + (g_queue->GetDroppedCount() - droppedBefore) < next) {
            unsigned short command = 0, sub = 0;
            int length = 0;
            if (!g_queue->PopCommand(command, sub, text.data(), length)) {
                Sleep(0);
                continue;
            }
            handle(command, sub, text.data(), length);
            ++handled;
        }
    }
}

// The same events into a directory indexed by the identifier.
class CHashDirectory
{
public:
    void Load(CMngrLoggedInUserList& list)
    {
        m_users.clear();
        for (int i = 0; i < list.GetCount(); ++i)
            m_users.emplace(Lower(list.GetAt(i)->userId), *list.GetAt(i));
    }
    void Handle(unsigned short event, const wchar_t* text, int length)
    {
        CPktParserW parser;
        parser.Parse(text, length);
        if (parser.GetCount() < 1)
            return;
        std::wstring key = Lower(parser.GetAt(0));
        switch (event) {
        case dfSVR_EVT_USER_LOGIN: {
            std::vector<wchar_t> reply(kServerBufferChars, L'\0');
            int replyLength = 0;
            CLoggedInUserInfo user;
            if (g_mngrServer.GetUserInfo(parser.GetAt(0), reply.data(), replyLength)
                && ParseLoggedInUserRecord(reply.data(), replyLength, user))
                m_users.emplace(key, user);
            break;
        }
        case dfSVR_EVT_USER_LOGOUT:
            m_users.erase(key);
            break;
        case dfSVR_EVT_ROOM_ENTER:
        case dfSVR_EVT_ROOM_LEAVE: {
            auto found = m_users.find(key);
            if (found != m_users.end() && parser.GetCount() >= 2)
                found->second.room = event == dfSVR_EVT_ROOM_ENTER ? ReplyNumber(parser.GetAt(1)) : 0;
            break;
        }
        }
    }
    const CLoggedInUserInfo* Find(const wchar_t* id) const
    {
        auto found = m_users.find(Lower(id));
        return found != m_users.end() ? &found->second : nullptr;
    }
    std::set<std::pair<std::wstring, int>> State() const
    {
        std::set<std::pair<std::wstring, int>> state;
        for (const auto& user : m_users)
            state.emplace(user.first, user.second.room);
        return state;
    }

private:
    std::unordered_map<std::wstring, CLoggedInUserInfo> m_users;
};

typedef std::set<std::pair<std::wstring, int>> UserRooms;

UserRooms ListState()
{
    UserRooms state;
    for (int i = 0; i < g_mngrLoggedInUserList.GetCount(); ++i)
        state.emplace(Lower(g_mngrLoggedInUserList.GetAt(i)->userId), g_mngrLoggedInUserList.GetAt(i)->room);
    return state;
}

// "in room 7", "in rooms 0 and 7" or "not listed": what a side holds of id.
std::string RoomsOf(const UserRooms& state, const std::wstring& id)
{
    std::string rooms;
    int count = 0;
    for (auto at = state.lower_bound({id, INT_MIN}); at != state.end() && at->first == id; ++at, ++count)
        rooms += (count == 0 ? "" : " and ") + std::to_string(at->second);
    if (count == 0)
        return "not listed";
    return (count == 1 ? "in room " : "in rooms ") + rooms;
}

// The users and rooms of the list against the directory's; the first user
// (in identifier order) they hold differently is reported.
bool CompareState(int users, const char* kind, const char* when, const UserRooms& list, const UserRooms& directory)
{
    auto a = list.begin(), b = directory.begin();
    while (a != list.end() && b != directory.end() && *a == *b) {
        ++a;
        ++b;
    }
    if (a == list.end() && b == directory.end())
        return true;
    const std::wstring& id = b == directory.end() || (a != list.end() && *a < *b) ? a->first : b->first;
    g_verdict.Wrong("%s at %d users, %s: user %s: list %s, directory %s", kind, users, when, Narrow(id.c_str()).c_str(),
                    RoomsOf(list, id).c_str(), RoomsOf(directory, id).c_str());
    return false;
}

// What a side holds of an event's user once it has handled the event.
struct Seen
{
    bool listed;
    CLoggedInUserInfo user;
};

Seen SeenIn(const CLoggedInUserInfo* user)
{
    Seen seen = {user != nullptr, CLoggedInUserInfo()};
    if (user != nullptr)
        seen.user = *user;
    return seen;
}

// The user an event is about: its first field.
std::wstring EventUser(const wchar_t* text, int length)
{
    const wchar_t* end = text + length;
    const wchar_t* stop = std::find_if(text, end, [](wchar_t c) { return c == L'\x0001' || c == L'\x0002'; });
    return std::wstring(text, stop);
}

const char* EventName(unsigned short event)
{
    switch (event) {
    case dfSVR_EVT_USER_LOGIN: return "login";
    case dfSVR_EVT_USER_LOGOUT: return "logout";
    case dfSVR_EVT_ROOM_ENTER: return "room enter";
    case dfSVR_EVT_ROOM_LEAVE: return "room leave";
    default: return "event";
    }
}

// Event by event, the two sides' hold of the event's user; the first event
// after which they differ is reported.
bool CompareTrace(int users, const char* kind, const std::vector<RuvoServerTestEvent>& events,
                  const std::vector<Seen>& list, const std::vector<Seen>& directory)
{
    const size_t common = std::min(list.size(), directory.size());
    for (size_t k = 0; k < common; ++k) {
        const std::string what = std::string(EventName(events[k].command)) + " of "
                                 + Narrow(EventUser(events[k].text, events[k].lengthChars).c_str());
        if (list[k].listed != directory[k].listed) {
            g_verdict.Wrong("%s at %d users: after event %zu (%s): the list %s the user, the directory %s", kind,
                            users, k, what.c_str(), list[k].listed ? "holds" : "lacks",
                            directory[k].listed ? "holds it" : "lacks it");
            return false;
        }
        const int field = list[k].listed ? DifferingField(list[k].user, directory[k].user) : -1;
        if (field >= 0) {
            g_verdict.Wrong("%s at %d users: after event %zu (%s), %s: list %s, directory %s", kind, users, k,
                            what.c_str(), kFieldNames[field], FieldValue(list[k].user, field).c_str(),
                            FieldValue(directory[k].user, field).c_str());
            return false;
        }
    }
    if (list.size() != events.size() || directory.size() != events.size()) {
        g_verdict.Wrong("%s at %d users: of %zu events the list handled %zu, the directory %zu", kind, users,
                        events.size(), list.size(), directory.size());
        return false;
    }
    return true;
}

// Room events, then a logout and a login, of users spread over the list.
void MakeEvents(int users, std::vector<std::wstring>& texts, std::vector<RuvoServerTestEvent>& room,
                std::vector<RuvoServerTestEvent>& login)
{
    const int touched = 500;
    texts.clear();
    texts.reserve(touched * 2);
    for (int k = 0; k < touched; ++k) {
        int i = static_cast<int>((static_cast<long long>(k) * 7919) % (users - 1));
        texts.push_back(UserId(i) + L"\x0001" L"7\x0002");
        texts.push_back(UserId(i) + L"\x0002");
    }
    room.clear();
    login.clear();
    for (int k = 0; k < touched; ++k) {
        const std::wstring& withRoom = texts[2 * k];
        const std::wstring& alone = texts[2 * k + 1];
        room.push_back({dfSVR_EVT_ROOM_ENTER, 0, withRoom.c_str(), static_cast<int>(withRoom.size())});
        room.push_back({dfSVR_EVT_ROOM_LEAVE, 0, withRoom.c_str(), static_cast<int>(withRoom.size())});
        login.push_back({dfSVR_EVT_USER_LOGOUT, 0, alone.c_str(), static_cast<int>(alone.size())});
        login.push_back({dfSVR_EVT_USER_LOGIN, 0, alone.c_str(), static_cast<int>(alone.size())});
    }
}

void MeasureAt(int users)
{
    CBenchClock clock;
    std::printf("users %d\n", users);

    // Parse: the whole reply at once, list against grow-by-one array.
    std::wstring reply = UserReply(users);
    const bool peer = users < 10000 || g_growByOneAlways;
    std::vector<double> listSeconds, arraySeconds;
    bool same = true;
    for (int run = 0; run < kRuns; ++run) {
        CMngrLoggedInUserList list;
        LARGE_INTEGER a = clock.Now();
        list.SplitRecords(reply.c_str(), static_cast<int>(reply.size()));
        LARGE_INTEGER b = clock.Now();
        listSeconds.push_back(clock.Seconds(a, b));
        if (!peer)
            continue;
        CGrowByOneList array;
        SplitReplyRecords(reply.c_str(), static_cast<int>(reply.size()), [&](const wchar_t* record, int length) {
            CLoggedInUserInfo user;
            if (ParseLoggedInUserRecord(record, length, user))
                array.Append(user);
        });
        LARGE_INTEGER c = clock.Now();
        arraySeconds.push_back(clock.Seconds(b, c));
        if (run == 0)
            same = CompareParsed(users, list, "grow-by-one", array.Count(),
                                 [&](int i) -> const CLoggedInUserInfo& { return array.At(i); });
    }
    if (!peer) {
        // Its runs are left out here, not its output: one parse into the
        // array (some 15 s under Wine) to compare the list with.
        CGrowByOneList array;
        SplitReplyRecords(reply.c_str(), static_cast<int>(reply.size()), [&](const wchar_t* record, int length) {
            CLoggedInUserInfo user;
            if (ParseLoggedInUserRecord(record, length, user))
                array.Append(user);
        });
        CMngrLoggedInUserList list;
        list.SplitRecords(reply.c_str(), static_cast<int>(reply.size()));
        same = CompareParsed(users, list, "grow-by-one", array.Count(),
                             [&](int i) -> const CLoggedInUserInfo& { return array.At(i); });
    }
    double list = Least(listSeconds);
    std::printf("  parse_list_ms            %.3f (%.3f us a user)\n", list * 1e3, list * 1e6 / users);
    // The cost a user at every size over the same 200,000 users parsed, so
    // that the machine's other work weighs alike on each size.
    const int repeats = (200000 + users - 1) / users;
    std::vector<double> steady;
    for (int run = 0; run < kRuns; ++run) {
        LARGE_INTEGER a = clock.Now();
        for (int r = 0; r < repeats; ++r) {
            CMngrLoggedInUserList again;
            again.SplitRecords(reply.c_str(), static_cast<int>(reply.size()));
        }
        steady.push_back(clock.Seconds(a, clock.Now()));
    }
    std::printf("  parse_list_us_a_user     %.3f (over %d users parsed)\n", Least(steady) * 1e6 / (repeats * users),
                repeats * users);
    // The same into one list cleared between parses: its records' memory is
    // touched once, so the figure is the parse alone, without the system's
    // first-touch cost of a new list's pages.
    std::vector<double> reused;
    CMngrLoggedInUserList kept;
    for (int run = 0; run < kRuns; ++run) {
        LARGE_INTEGER a = clock.Now();
        for (int r = 0; r < repeats; ++r) {
            kept.Clear();
            kept.SplitRecords(reply.c_str(), static_cast<int>(reply.size()));
        }
        reused.push_back(clock.Seconds(a, clock.Now()));
    }
    std::printf("  parse_reused_us_a_user   %.3f (one list cleared between parses)\n",
                Least(reused) * 1e6 / (repeats * users));
    if (peer) {
        double array = Least(arraySeconds);
        std::printf("  parse_grow_by_one_ms     %.3f (%.3f us a user)\n", array * 1e3, array * 1e6 / users);
        std::printf("  parse_ratio              %.2f (grow-by-one / list)\n", array / list);
        std::printf("  parse_outputs_equal      %s\n", same ? "yes" : "NO");
    } else {
        std::printf("  parse_grow_by_one_ms     not timed (--grow-by-one-always times it; minutes)\n");
        std::printf("  parse_outputs_equal      %s (against one grow-by-one parse, not timed)\n", same ? "yes" : "NO");
    }

    // The server with the users logged in; this process is one of them.
    ConfServerSettings settings;
    CConfServer server;
    if (!server.Start(settings) || server.Command("phantoms " + std::to_string(users - 1) + " u").compare(0, 2, "ok")) {
        g_verdict.Wrong("at %d users: the server stand-in did not start with its users: no intake figures", users);
        return;
    }
    if (!g_mngrServer.Connect(L"127.0.0.1", server.GetPort())
        || !g_mngrServer.Login(L"grp(bench)", L"", L"grp(bench)", L"grp(bench)", L'F')) {
        g_verdict.Wrong("at %d users: no login at the server stand-in: no intake figures", users);
        return;
    }
    LARGE_INTEGER a = clock.Now();
    int loaded = g_mngrLoggedInUserList.Load();
    LARGE_INTEGER b = clock.Now();
    std::printf("  load_pages_ms            %.1f (%d users in %d pages of 500)\n", clock.Seconds(a, b) * 1e3, loaded,
                (loaded + 499) / 500);

    std::vector<std::wstring> texts;
    std::vector<RuvoServerTestEvent> roomEvents, loginEvents;
    MakeEvents(users, texts, roomEvents, loginEvents);
    struct Figures {
        double dispatcher, directory;
        bool equal;
    };
    auto measure = [&](const char* kind, const std::vector<RuvoServerTestEvent>& events) {
        Figures figures = {};
        // Once, before the timed runs: each side's hold of the event's user
        // after every event, then what each holds at the end.
        {
            g_mngrLoggedInUserList.Load();
            CHashDirectory directory;
            directory.Load(g_mngrLoggedInUserList);
            std::vector<Seen> listSeen, directorySeen;
            RunEvents(events, [&](unsigned short command, unsigned short sub, const wchar_t* text, int length) {
                g_mngrCtrlPacket.DispatchServerEvent(command, sub, text, length);
                listSeen.push_back(SeenIn(g_mngrLoggedInUserList.FindById(EventUser(text, length).c_str())));
            });
            RunEvents(events, [&](unsigned short command, unsigned short, const wchar_t* text, int length) {
                directory.Handle(command, text, length);
                directorySeen.push_back(SeenIn(directory.Find(EventUser(text, length).c_str())));
            });
            figures.equal = CompareTrace(users, kind, events, listSeen, directorySeen)
                            && CompareState(users, kind, "at the end", ListState(), directory.State());
        }
        std::vector<double> ours, peer;
        for (int run = 0; run < kRuns; ++run) {
            g_mngrLoggedInUserList.Load();
            CHashDirectory directory;
            directory.Load(g_mngrLoggedInUserList);
            LARGE_INTEGER t0 = clock.Now();
            RunEvents(events, [](unsigned short command, unsigned short sub, const wchar_t* text, int length) {
                g_mngrCtrlPacket.DispatchServerEvent(command, sub, text, length);
            });
            LARGE_INTEGER t1 = clock.Now();
            RunEvents(events, [&](unsigned short command, unsigned short, const wchar_t* text, int length) {
                directory.Handle(command, text, length);
            });
            LARGE_INTEGER t2 = clock.Now();
            ours.push_back(clock.Seconds(t0, t1));
            peer.push_back(clock.Seconds(t1, t2));
            if (run == 0 && figures.equal)
                figures.equal = CompareState(users, kind, "after a timed run", ListState(), directory.State());
        }
        figures.dispatcher = events.size() / Least(ours);
        figures.directory = events.size() / Least(peer);
        return figures;
    };
    Figures room = measure("room events", roomEvents);
    std::printf("  room_events_per_s        %.0f (hash directory %.0f, ratio %.2f)\n", room.dispatcher, room.directory,
                room.directory / room.dispatcher);
    Figures login = measure("logins", loginEvents);
    std::printf("  login_events_per_s       %.0f (hash directory %.0f, ratio %.2f)\n", login.dispatcher,
                login.directory, login.directory / login.dispatcher);
    std::printf("  intake_outputs_equal     %s\n", room.equal && login.equal ? "yes" : "NO");
    g_mngrServer.Disconnect();
    server.Stop();
}

}  // namespace

int main(int argc, char** argv)
{
    // ConfIntake_bench.exe [--grow-by-one-always] [users...]
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--grow-by-one-always") == 0)
            g_growByOneAlways = true;
        else if (std::atoi(argv[i]) > 1)
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty())
        sizes = {100, 1000, 10000};
    CPacketQueue queue;
    g_queue = &queue;
    RuvoServer_Init();
    RuvoServer_SetCallbackFunc(reinterpret_cast<void*>(&OnServerCommand));
    for (int users : sizes)
        MeasureAt(users);
    RuvoServer_SetCallbackFunc(nullptr);
    // Every event is in flight with at most kWindow others: none may be dropped.
    const unsigned dropped = queue.GetDroppedCount();
    std::printf("dropped_events           %u\n", dropped);
    if (dropped != 0)
        g_verdict.Wrong("the packet queue dropped %u events: the intake's outputs lack them", dropped);
    return g_verdict.Status();
}
