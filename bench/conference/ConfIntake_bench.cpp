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
// results are compared once.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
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
// that takes minutes under Wine, so it runs there only when asked.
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

// The records of users 0..count-1 as the server writes them.
std::wstring UserReply(int count)
{
    std::wstring reply;
    for (int i = 0; i < count; ++i) {
        std::wstring id = UserId(i);
        reply += id + L"\x0001" + id + L"\x0001N\x0001N\x0001N\x0001N\x0001" L"0\x0001\x0001\x0002";
    }
    return reply;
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

std::set<std::pair<std::wstring, int>> ListState()
{
    std::set<std::pair<std::wstring, int>> state;
    for (int i = 0; i < g_mngrLoggedInUserList.GetCount(); ++i)
        state.emplace(Lower(g_mngrLoggedInUserList.GetAt(i)->userId), g_mngrLoggedInUserList.GetAt(i)->room);
    return state;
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

bool MeasureAt(int users)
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
        if (run == 0) {
            same = list.GetCount() == array.Count() && list.GetCount() == users;
            for (int i = 0; same && i < users; ++i)
                same = wcscmp(list.GetAt(i)->userId, array.At(i).userId) == 0;
        }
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
        std::printf("  parse_grow_by_one_ms     not run (--grow-by-one-always runs it; minutes)\n");
    }

    // The server with the users logged in; this process is one of them.
    ConfServerSettings settings;
    CConfServer server;
    if (!server.Start(settings) || server.Command("phantoms " + std::to_string(users - 1) + " u").compare(0, 2, "ok"))
        return false;
    if (!g_mngrServer.Connect(L"127.0.0.1", server.GetPort())
        || !g_mngrServer.Login(L"grp(bench)", L"", L"grp(bench)", L"grp(bench)", L'F'))
        return false;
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
    auto measure = [&](const std::vector<RuvoServerTestEvent>& events) {
        Figures figures = {};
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
            if (run == 0)
                figures.equal = ListState() == directory.State();
        }
        figures.dispatcher = events.size() / Least(ours);
        figures.directory = events.size() / Least(peer);
        return figures;
    };
    Figures room = measure(roomEvents);
    std::printf("  room_events_per_s        %.0f (hash directory %.0f, ratio %.2f)\n", room.dispatcher, room.directory,
                room.directory / room.dispatcher);
    Figures login = measure(loginEvents);
    std::printf("  login_events_per_s       %.0f (hash directory %.0f, ratio %.2f)\n", login.dispatcher,
                login.directory, login.directory / login.dispatcher);
    std::printf("  intake_outputs_equal     %s\n", room.equal && login.equal ? "yes" : "NO");
    g_mngrServer.Disconnect();
    server.Stop();
    return same && room.equal && login.equal;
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
    bool ok = true;
    for (int users : sizes)
        ok = MeasureAt(users) && ok;
    RuvoServer_SetCallbackFunc(nullptr);
    // Every event is in flight with at most kWindow others: none may be dropped.
    const unsigned dropped = queue.GetDroppedCount();
    std::printf("dropped_events           %u%s\n", dropped, dropped == 0 ? "" : " (the outputs lack them: FAILED)");
    return ok && dropped == 0 ? 0 : 1;
}
