// The conference server stand-in with real clients: two copies of the
// server library (each loaded under its own file name, so each keeps its
// own connection) log in, meet and exchange control texts; the server's
// refusals, its fan-out rules and the library's reply and connection rules
// are checked against the transcript and what each client receives.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/ruvoserver.h"
#include "outside/confserver/ConfServer.h"
#include "outside/ruvoserver/ServerFrame.h"
#include "testsupport/ServerLibraryCopy.h"
#include "testsupport/TestFolders.h"
#include "testsupport/WaitUntil.h"

namespace {

using server_test::LibraryCopy;
using server_test::Received;

const wchar_t kEnd = 2;
const char kPassword[] = "open sesame";

std::wstring Text(const std::vector<std::wstring>& fields)
{
    return server_test::PacketText(fields);
}

std::wstring Digest(const std::string& password)
{
    return server_test::WideDigest(password);
}

std::string ReadFile(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ConfServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConfServerSettings settings;
        settings.password = kPassword;
        settings.transcriptPath = m_transcript;
        ASSERT_TRUE(server.Start(settings));
        a.reset(new LibraryCopy(L"RuvoServerClientA.dll", 0));
        b.reset(new LibraryCopy(L"RuvoServerClientB.dll", 1));
        ASSERT_TRUE(a->Connect(server.GetPort()));
        ASSERT_TRUE(b->Connect(server.GetPort()));
    }
    void TearDown() override
    {
        a.reset();
        b.reset();
        server.Stop();
    }

    std::string Transcript() { return ReadFile(m_transcript); }

    // Waits up to 10 s for a transcript line that matches pattern: the way
    // to know that the server has handled a request whose reply it holds.
    bool WaitForTranscript(const std::string& pattern)
    {
        const std::regex line(pattern);
        return testsupport::WaitUntil([&] { return std::regex_search(Transcript(), line); }, 10000);
    }

    testsupport::ScratchFolder m_scratch{L"confserver_test"};
    const std::wstring m_transcript = m_scratch.File(L"transcript.log");
    CConfServer server;
    std::unique_ptr<LibraryCopy> a, b;
};

TEST_F(ConfServerTest, LoginSequenceIsServedAndOthersHearOfTheNewUserOnly)
{
    a->LogIn(L"grp(alice)", kPassword);
    b->LogIn(L"grp(bob)", kPassword);
    // B's list held A only, and A alone heard of B's login. A's own request
    // is answered after whatever the server sent A for B's requests.
    ASSERT_TRUE(a->WaitEvents(1));
    ASSERT_EQ(1, a->Request(226, L"", 20000, 0));
    EXPECT_TRUE(b->Idle());
    EXPECT_TRUE(a->Idle());
    ASSERT_EQ(1u, a->Events().size());
    EXPECT_EQ(30, a->Events()[0].code);
    EXPECT_EQ(L"grp(bob)\x0002", a->Events()[0].text);
    EXPECT_TRUE(b->Events().empty());

    ASSERT_EQ(1, b->Request(226, L"", 20000, 0));
    EXPECT_EQ(L"2\x0002", b->Reply());
    ASSERT_EQ(1, b->Request(227, Text({L"1", L"1", L"500"})));
    EXPECT_EQ(L"grp(bob)\x0001grp(bob)\x0001N\x0001N\x0001N\x0001N\x0001" L"0\x0001\x0001\x0002", b->Reply());

    std::string transcript = Transcript();
    std::regex login("client (\\d+) \\[[^\\]]*\\] request (\\d+) seq");
    std::map<std::string, std::vector<int>> perClient;
    for (std::sregex_iterator it(transcript.begin(), transcript.end(), login), end; it != end; ++it)
        perClient[(*it)[1]].push_back(std::stoi((*it)[2]));
    ASSERT_EQ(2u, perClient.size());
    std::vector<int> sequence = {226, 227, 9, 15, 173};
    for (auto& client : perClient)
        EXPECT_EQ(sequence, std::vector<int>(client.second.begin(), client.second.begin() + 5)) << client.first;
    EXPECT_EQ(std::string::npos, transcript.find(std::string(PasswordDigest(kPassword))))
        << "the digest stays out of the transcript";
}

TEST_F(ConfServerTest, RoomAndControlEventsFanOutWithoutEchoInRequestOrder)
{
    a->LogIn(L"grp(alice)", kPassword);
    b->LogIn(L"grp(bob)", kPassword);
    ASSERT_TRUE(a->WaitEvents(1));

    ASSERT_EQ(1, a->Request(236, Text({L"grp(alice)", L"1"})));
    std::wstring room = a->Reply().substr(0, a->Reply().size() - 1);
    ASSERT_EQ(L"\x0002", a->Reply().substr(room.size()));
    ASSERT_EQ(1, a->Request(38, Text({room})));
    EXPECT_EQ(Text({room, L"grp(alice)", L"", L"", L"", L"0", L"", L"0", L"0", L"0", L"", L""}), a->Reply());
    ASSERT_EQ(1, a->Request(50, Text({room, L"grp(alice)", L"grp(alice)", L"", L"1"})));
    EXPECT_EQ(2, a->status);
    ASSERT_EQ(1, a->Request(175, Text({room}), 20000, 0));
    EXPECT_EQ(Text({L"grp(alice)", L"M", L"grp(alice)", L"N", L"N", L"N", L"N", L"N", L"", L"127.0.0.1", L"Student",
                    L"127.0.0.1", L"7100", L"", L"", L"", L""}),
              a->Reply());
    ASSERT_EQ(1, a->Request(853, Text({L"-1", L"GRP(BOB)", L"1," + room + L",5000,"}), 20000, 0));
    EXPECT_EQ(2, a->status);
    // Leaving: the goodbye control text first, then the leave request.
    ASSERT_EQ(1, a->Request(853, Text({L"-1", L"grp(bob)", L"2,8,"}), 20000, 0));
    ASSERT_EQ(1, a->Request(51, Text({room, L"grp(alice)"})));

    // B's own request is answered after every event the server sent B before.
    ASSERT_TRUE(b->WaitEvents(4));
    ASSERT_EQ(1, b->Request(226, L"", 20000, 0));
    EXPECT_TRUE(b->Idle());
    std::vector<Received> got = b->Events();
    ASSERT_EQ(4u, got.size());
    EXPECT_EQ(55, got[0].code);
    EXPECT_EQ(Text({L"grp(alice)", room}), got[0].text);
    EXPECT_EQ(854, got[1].code);
    // The sender is the sending connection's own login.
    EXPECT_EQ(Text({L"grp(alice)", L"-1", L"1," + room + L",5000,"}), got[1].text);
    EXPECT_EQ(854, got[2].code);
    EXPECT_EQ(Text({L"grp(alice)", L"-1", L"2,8,"}), got[2].text);
    EXPECT_EQ(56, got[3].code);
    EXPECT_EQ(Text({L"grp(alice)", room}), got[3].text);

    // A control text to nobody is refused.
    ASSERT_EQ(1, a->Request(853, Text({L"-1", L"grp(nobody)", L"2,4,"}), 20000, 0));
    EXPECT_EQ(3, a->status);
    // An echo of A's leave would have come before that answer.
    EXPECT_TRUE(a->Idle());
    EXPECT_EQ(1u, a->Events().size()) << "A heard of B's login only, nothing of its own";
}

struct LoginCase {
    const char* name;
    std::wstring id;
    std::string password;
    std::wstring displayName;
    unsigned short status;
};

TEST_F(ConfServerTest, LoginRefusals)
{
    a->LogIn(L"grp(alice)", kPassword);
    const LoginCase cases[] = {
        {"the same identifier", L"grp(alice)", kPassword, L"x", 3},
        {"the same identifier in other letters", L"GRP(Alice)", kPassword, L"x", 3},
        {"a field separator in the identifier", L"grp(al\x0001ice)", kPassword, L"x", 3},
        {"a record separator in the identifier", L"grp(al\x0002", kPassword, L"x", 3},
        {"a line feed in the identifier", L"grp(a\nb)", kPassword, L"x", 3},
        {"a control character in the name", L"grp(carol)", kPassword, L"ca\x0007rol", 3},
        {"an identifier of 50 characters", std::wstring(50, L'i'), kPassword, L"x", 3},
        {"a name of 40 characters", L"grp(carol)", kPassword, std::wstring(40, L'n'), 3},
        {"an empty identifier", L"", kPassword, L"x", 3},
        {"a wrong password", L"grp(carol)", "open sesame!", L"x", 14},
        {"the empty password", L"grp(carol)", "", L"x", 14},
    };
    for (const LoginCase& c : cases) {
        ASSERT_EQ(1, b->Request(9, Text({c.id, Digest(c.password), c.displayName, c.id, L"F", L"", L"", L"", L"", L"",
                                         L"", L""})))
            << c.name;
        EXPECT_EQ(c.status, b->status) << c.name;
    }
    // None of them is on the list.
    ASSERT_EQ(1, b->Request(226, L"", 20000, 0));
    EXPECT_EQ(L"1\x0002", b->Reply());
    // The longest identifier and name the records hold still log in.
    std::wstring id(49, L'i');
    ASSERT_EQ(1, b->Request(9, Text({id, Digest(kPassword), std::wstring(39, L'n'), id, L"F", L"", L"", L"", L"", L"",
                                     L"", L""})));
    EXPECT_EQ(2, b->status);
}

TEST_F(ConfServerTest, RequestsBeforeLoginReadOnlyTheUserList)
{
    const unsigned short commands[] = {15, 173, 228, 236, 38, 50, 175, 176, 46, 853};
    for (unsigned short command : commands) {
        ASSERT_EQ(1, b->Request(command, Text({L"1", L"grp(bob)", L"x", L"y", L"1"})));
        EXPECT_EQ(0, b->status) << command;
    }
    ASSERT_EQ(1, b->Request(226, L"", 20000, 0));
    EXPECT_EQ(2, b->status);
}

TEST_F(ConfServerTest, LateReplyIsDiscardedAndNeverTakenAsTheNextRequests)
{
    const std::wstring libraryLog = m_scratch.File(L"library.log");
    SetEnvironmentVariableW(L"OUTSIDE_RUVOSERVER_LOG", libraryLog.c_str());
    a->LogIn(L"grp(alice)", kPassword);
    // Held, not delayed: the request gives up before its reply however long
    // the machine keeps this thread from waiting.
    ASSERT_EQ("ok", server.Command("hold 228 on"));
    ASSERT_EQ("ok", server.Command("hold 226 on"));
    EXPECT_EQ(0, a->Request(228, Text({L"grp(alice)"}), 100)) << "gives up before the reply";
    // Once the next request waits for its own reply, the late one goes out
    // first, then its own.
    bool waiting = false;
    std::thread release([&] {
        waiting = WaitForTranscript("reply 226 seq \\d+ status 2 held");
        server.Command("hold 228 off");
        server.Command("hold 226 off");
    });
    int result = a->Request(226, L"", 20000, 0);
    release.join();
    ASSERT_TRUE(waiting) << Transcript();
    ASSERT_EQ(1, result);
    EXPECT_EQ(2, a->status);
    EXPECT_EQ(L"1\x0002", a->Reply());
    SetEnvironmentVariableW(L"OUTSIDE_RUVOSERVER_LOG", nullptr);
    std::string log = ReadFile(libraryLog);
    EXPECT_NE(std::string::npos, log.find("reply 228 seq")) << log;
    EXPECT_NE(std::string::npos, log.find("discarded: no request waits for it")) << log;
}

TEST_F(ConfServerTest, HeldReplyTellsTheStateOfItsRequestAndGoesOutOnRelease)
{
    // B asks for the user count while its replies are held; A logs in
    // meanwhile; the reply B gets on release is the one made before.
    ASSERT_EQ("ok", server.Command("hold 226 on"));
    int result = -1;
    std::thread asking([&] { result = b->Request(226, L"", 20000, 0); });
    bool held = WaitForTranscript("reply 226 seq \\d+ status 2 held");
    int login = 0;
    if (held) {
        login = a->Request(9, Text({L"grp(alice)", Digest(kPassword), L"grp(alice)", L"grp(alice)", L"F", L"", L"", L"",
                                    L"", L"", L"", L""}));
    }
    EXPECT_EQ("ok", server.Command("hold 226 off"));
    asking.join();
    ASSERT_TRUE(held) << Transcript();
    ASSERT_EQ(1, login);
    EXPECT_EQ(2, a->status);
    EXPECT_EQ(1, result);
    EXPECT_EQ(2, b->status);
    EXPECT_EQ(L"0\x0002", b->Reply());
    // Released, the next one goes out at once.
    ASSERT_EQ(1, b->Request(226, L"", 20000, 0));
    EXPECT_EQ(L"1\x0002", b->Reply());
    EXPECT_EQ(0u, server.Command("hold 226 maybe").find("error"));
}

TEST_F(ConfServerTest, DeliberateDisconnectIsSilentAndADroppedServerIsReportedOnce)
{
    a->LogIn(L"grp(alice)", kPassword);
    b->LogIn(L"grp(bob)", kPassword);
    ASSERT_TRUE(a->WaitEvents(1));

    b->Disconnect();
    // A hears B log out; B hears nothing of its own leaving.
    ASSERT_TRUE(a->WaitEvents(2));
    EXPECT_EQ(31, a->Events()[1].code);
    EXPECT_EQ(L"grp(bob)\x0002", a->Events()[1].text);
    EXPECT_TRUE(b->Idle());
    EXPECT_TRUE(b->Events().empty());
    EXPECT_EQ(0, b->Request(226, L"", 20000, 0)) << "no connection: fails at once";

    ASSERT_EQ("ok 1", server.Command("drop grp(alice)"));
    ASSERT_TRUE(a->WaitEvents(3));
    // Requests fail at once on a lost connection; nothing more is reported.
    EXPECT_EQ(0, a->Request(226, L"", 20000, 0));
    a->Disconnect();
    EXPECT_TRUE(a->Idle());
    std::vector<Received> got = a->Events();
    ASSERT_EQ(3u, got.size());
    EXPECT_EQ(0xFFFF, got[2].code);
    EXPECT_EQ(L"", got[2].text);

    // Both come back.
    ASSERT_TRUE(a->Connect(server.GetPort()));
    a->LogIn(L"grp(alice)", kPassword);
}

TEST_F(ConfServerTest, KnobsPushEventsAndOmitSeparators)
{
    a->LogIn(L"grp(alice)", kPassword);
    b->LogIn(L"grp(bob)", kPassword);
    ASSERT_TRUE(a->WaitEvents(1));
    ASSERT_EQ("ok 150", server.Command("burst grp(bob) 150 33 grp(x%n)\\1name\\2"));
    ASSERT_EQ("ok", server.Command("omit-trailing on"));
    ASSERT_EQ("ok 1", server.Command("push grp(bob) 30 grp(y)\\2"));
    ASSERT_EQ("ok", server.Command("status 228 13"));
    ASSERT_EQ(1, b->Request(228, Text({L"grp(alice)"})));
    EXPECT_EQ(13, b->status);
    ASSERT_EQ(1, b->Request(226, L"", 20000, 0));
    EXPECT_EQ(L"2", b->Reply());
    ASSERT_TRUE(b->WaitEvents(151));
    std::vector<Received> got = b->Events();
    EXPECT_EQ(L"grp(x0)\x0001name\x0002", got[0].text);
    EXPECT_EQ(L"grp(x149)\x0001name\x0002", got[149].text);
    EXPECT_EQ(L"grp(y)", got[150].text);
    EXPECT_EQ(0u, server.Command("burst grp(nobody) 1 30 x").find("error"));
    EXPECT_EQ(0u, server.Command("status 9").find("error"));
}

// A page of the logged-in user list never oversteps the client's reply
// buffer: with users whose records are long, whole records are cut off.
TEST_F(ConfServerTest, UserListPageStaysWithinTheReplyBuffer)
{
    a->LogIn(L"grp(alice)", kPassword);
    // 400 users with the longest identifiers and names.
    const int users = 400;
    ASSERT_EQ("ok 400", server.Command("phantoms 400 " + std::string(43, 'u')));
    ASSERT_EQ(1, a->Request(226, L"", 20000, 0));
    ASSERT_EQ(std::to_wstring(users + 1) + L"\x0002", a->Reply());
    ASSERT_EQ(1, a->Request(227, Text({L"1", L"0", L"500"})));
    EXPECT_EQ(2, a->status);
    EXPECT_LE(a->replyLength, kServerTextMax);
    EXPECT_GT(a->replyLength, kServerTextMax - 200);
    EXPECT_EQ(kEnd, a->Reply().back()) << "whole records only";
    // The next page starts where the request says, cut or not.
    ASSERT_EQ(1, a->Request(227, Text({L"1", L"400", L"500"})));
    EXPECT_EQ(0u, a->Reply().find(std::wstring(43, L'u') + L"000399\x0001"));
}

// The library hands a caller at most 38,399 characters and the terminator,
// whatever a server sends.
TEST(ServerLibrary, ReplyIsBoundedToTheCallersBuffer)
{
    server_test::LoopbackListener listener;
    ASSERT_NE(0, listener.Port());
    LibraryCopy client(L"RuvoServerClientA.dll", 0);
    ASSERT_TRUE(client.Connect(listener.Port()));
    CSocket peer(listener.Accept());
    ASSERT_TRUE(peer.IsValid());
    std::thread answer([&peer] {
        CServerFrameReader reader;
        ServerFrame request;
        char buffer[4096];
        while (reader.Next(request) != CServerFrameReader::Frame) {
            int n = recv(peer, buffer, sizeof(buffer), 0);
            if (n <= 0)
                return;
            reader.Append(buffer, static_cast<size_t>(n));
        }
        ServerFrame reply;
        reply.kind = kServerFrameReply;
        reply.command = request.command;
        reply.sequence = request.sequence;
        reply.status = 2;
        reply.extra = 7;
        reply.text.assign(40000, L'r');
        std::string bytes;
        AppendServerFrame(bytes, reply);
        send(peer, bytes.data(), static_cast<int>(bytes.size()), 0);
    });

    std::vector<wchar_t> buffer(38400 + 64, L'#');
    unsigned short extra = 0, status = 0;
    int replyLength = 0;
    typedef int (__cdecl* SendFn)(unsigned short, unsigned short, const wchar_t*, int, unsigned short&,
                                  unsigned short&, wchar_t*, int&, int, int);
    SendFn sendPacket = server_test::Proc<SendFn>(GetModuleHandleW(L"RuvoServerClientA.dll"), "VantServer_SendPacket");
    ASSERT_EQ(1, sendPacket(227, 1, L"1\x0001" L"0\x0001" L"500\x0002", 0, extra, status, buffer.data(), replyLength, 1,
                      20000));
    answer.join();
    EXPECT_EQ(2, status);
    EXPECT_EQ(7, extra);
    EXPECT_EQ(kServerTextMax, replyLength);
    EXPECT_EQ(L'r', buffer[38398]);
    EXPECT_EQ(L'\0', buffer[38399]);
    for (size_t i = 38400; i < buffer.size(); ++i)
        ASSERT_EQ(L'#', buffer[i]) << "written past the caller's buffer at " << i;
    client.Disconnect();
}

}  // namespace
