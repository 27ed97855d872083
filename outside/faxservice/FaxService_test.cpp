// The fax job service stand-in from a raw client: the login and job servers'
// replies, an upload stored byte for byte with its final answer, replies that
// survive every delivery knob, and the report host's answers.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/Socket.h"
#include "faxctrl/JobProtocol.h"
#include "outside/faxservice/FaxService.h"
#include "testsupport/TestFolders.h"

namespace {

// A blocking client connection with a receive time-out.
class Client
{
public:
    // The outcome of connect is kept, not asserted, because one test expects the connection to be
    // refused.
    explicit Client(unsigned short port)
    {
        m_socket.Attach(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        // Bounds each recv to ten seconds, so a reply that never comes ends Next with command 0
        // instead of hanging the test.
        DWORD timeout = 10000;
        setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = connect(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    }
    bool Connected() const { return m_connected; }
    void Send(const JobBytes& frame) { send(m_socket, reinterpret_cast<const char*>(frame.data()), int(frame.size()), 0); }
    void SendText(const std::string& text) { send(m_socket, text.data(), int(text.size()), 0); }

    // The next frame other than the filler frames of the "pair" delivery;
    // command 0 when none came.
    JobFrame Next()
    {
        // One recv may bring part of a frame or several frames. Frames already reassembled are
        // handed out first, and the socket is read only when none is left.
        while (m_frames.empty()) {
            uint8_t buffer[4096];
            int n = recv(m_socket, reinterpret_cast<char*>(buffer), sizeof(buffer), 0);
            // Zero means the server closed; a negative value covers both the time-out and a reset.
            // Callers see the same empty frame for each.
            if (n <= 0)
                return JobFrame();
            // Counts reads that brought data, not frames, over the whole life of the connection.
            ++m_blocks;
            if (m_reassembler.Feed(buffer, size_t(n), m_frames) == CJobFrameReassembler::Broken)
                return JobFrame();
            // If a read brought nothing but filler, the queue is empty again here and the outer
            // loop goes on reading.
            while (!m_frames.empty() && m_frames.front().command == 99)
                m_frames.erase(m_frames.begin());
        }
        JobFrame frame = m_frames.front();
        m_frames.erase(m_frames.begin());
        return frame;
    }
    // Everything until the server closes.
    std::string ReadAll()
    {
        // Reads the socket directly, past the reassembler and its queue, so it suits the HTTP
        // links and not a connection on which Next is used.
        std::string all;
        char buffer[4096];
        int n;
        while ((n = recv(m_socket, buffer, sizeof(buffer), 0)) > 0)
            all.append(buffer, size_t(n));
        return all;
    }
    int Blocks() const { return m_blocks; }

private:
    CSocket m_socket;
    bool m_connected = false;
    CJobFrameReassembler m_reassembler;
    std::vector<JobFrame> m_frames;
    int m_blocks = 0;
};

// Each test gets its own service on free ports, since the settings leave the ports at 0, so knobs
// set in one test can't reach another.
class FaxServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        FaxServiceSettings settings;
        settings.root = m_root.Path();
        settings.transcriptPath = m_root.File(L"transcript.txt");
        ASSERT_TRUE(m_service.Start(settings));
    }
    void TearDown() override
    {
        // The service must stop before WSACleanup, while its sockets are still usable; its
        // destructor runs only after TearDown.
        m_service.Stop();
        WSACleanup();
    }
    std::string Transcript() { return testsupport::ReadBytes(m_root.File(L"transcript.txt")); }
    // The service writes the transcript on its own thread, so tests poll for a line. The unsigned
    // tick difference stays right even when GetTickCount wraps.
    bool WaitForTranscript(const char* text)
    {
        for (DWORD start = GetTickCount(); GetTickCount() - start < 10000; Sleep(10)) {
            if (Transcript().find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    // A job connection logged in as alice.
    void LogIn(Client& job)
    {
        ASSERT_TRUE(job.Connected());
        job.Send(BuildJobLogin("alice", "s3cret-pw"));
        JobFrame reply = job.Next();
        ASSERT_EQ(2u, reply.command);
        EXPECT_EQ(1u, ReadJobLoginReply(reply.body).result);
    }

    // Declared before the service and so destroyed after it: the folder outlives the service that
    // writes into it.
    testsupport::ScratchFolder m_root{L"faxservice"};
    CFaxService m_service;
};

TEST_F(FaxServiceTest, TaskUploadIsStoredAndAnsweredWithoutThePasswordInTheTranscript)
{
    Client login(m_service.GetLoginPort());
    ASSERT_TRUE(login.Connected());
    login.Send(BuildServerRequest("alice"));
    JobFrame server = login.Next();
    ASSERT_EQ(1u, server.command);
    JobServerReply where = ReadJobServerReply(server.body);
    EXPECT_EQ(1u, where.result);
    EXPECT_EQ(m_service.GetJobPort(), where.jobPort);
    EXPECT_EQ("127.0.0.1", where.jobAddress);

    Client job(m_service.GetJobPort());
    LogIn(job);
    JobSendFields task;
    task.serviceType = 1;
    task.regId = 42;
    task.recipientCount = 1;
    task.userId = "alice";
    task.subject = "snapshot";
    task.from = "0211112222";
    task.to = "0233334444";
    task.typeWord = "bmp";
    job.Send(BuildTaskSend(task));
    JobFrame accepted = job.Next();
    ASSERT_EQ(24u, accepted.command);
    JobAnswer answer;
    ASSERT_TRUE(ReadJobAnswer(24, accepted.body, answer));
    EXPECT_EQ(1u, answer.result);
    EXPECT_EQ(42, answer.regId);
    ASSERT_FALSE(answer.jobId.empty());

    // The pattern runs through all 256 byte values, zero and line ends included (i = 37 gives 259,
    // stored as 3), so a store that treats the data as text would show.
    std::string bytes(5000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    // 4096 + 904 = 5000 bytes. Only the chunk marked last brings an answer, which is why a single
    // Next follows the two sends.
    job.Send(BuildJobChunk(16, 1, 42, 0, JOB_CHUNK_FIRST, reinterpret_cast<const uint8_t*>(bytes.data()), 4096));
    job.Send(BuildJobChunk(16, 1, 42, 0, JOB_CHUNK_LAST, reinterpret_cast<const uint8_t*>(bytes.data()) + 4096, 904));
    JobFrame final = job.Next();
    ASSERT_EQ(16u, final.command);
    JobAnswer done;
    ASSERT_TRUE(ReadJobAnswer(16, final.body, done));
    EXPECT_EQ(1u, done.result);
    // The chunks carry only registration id 42, so the matching job id shows that the service tied
    // the upload to the task accepted above.
    EXPECT_EQ(answer.jobId, done.jobId);
    // Compared inside EXPECT_TRUE, so a mismatch doesn't print thousands of binary bytes.
    EXPECT_TRUE(testsupport::ReadBytes(m_root.File(L"42\\contents.bmp")) == bytes);

    // Read without waiting: the test relies on the service writing these lines before it sends the
    // final answer.
    std::string transcript = Transcript();
    EXPECT_NE(std::string::npos, transcript.find("request 2 login user alice password given"));
    EXPECT_NE(std::string::npos, transcript.find("to 0233334444 type bmp"));
    EXPECT_NE(std::string::npos, transcript.find("stored reg 42 contents.bmp 5000 bytes"));
    EXPECT_EQ(std::string::npos, transcript.find("s3cret-pw"));
}

TEST_F(FaxServiceTest, RepliesSurviveEveryDeliveryAndResultKnobsReachTheClient)
{
    for (const char* delivery : {"normal", "bytes", "garbage", "pair", "split-marker"}) {
        SCOPED_TRACE(delivery);
        ASSERT_EQ("ok", m_service.Command(std::string("delivery ") + delivery));
        // A new connection for each delivery starts with an empty reassembler and a block count of
        // zero.
        Client job(m_service.GetJobPort());
        LogIn(job);
        job.Send(BuildJobCancel(1, "alice", "FX1"));
        JobFrame cancel = job.Next();
        ASSERT_EQ(18u, cancel.command);
        JobAnswer answer;
        ASSERT_TRUE(ReadJobAnswer(18, cancel.body, answer));
        EXPECT_EQ("FX1", answer.jobId);
        // The login and cancel replies, each sent whole, would normally take at most two reads, so
        // a higher count shows that the knob really split them.
        if (std::string(delivery) == "bytes" || std::string(delivery) == "split-marker") {
            EXPECT_GT(job.Blocks(), 2) << "the replies came in pieces";
        }
    }
    // Knobs keep their value until changed, so the last delivery of the loop has to be undone
    // first.
    ASSERT_EQ("ok", m_service.Command("delivery normal"));
    ASSERT_EQ("ok", m_service.Command("result 2 7"));
    Client refused(m_service.GetJobPort());
    refused.Send(BuildJobLogin("alice", "x"));
    EXPECT_EQ(7u, ReadJobLoginReply(refused.Next().body).result);

    // A frame can't be shorter than its 12-byte header, so 11 is the largest length that is still
    // impossible. The connection refused at login is still open and serves for this request.
    ASSERT_EQ("ok", m_service.Command("bad-length 11"));
    refused.Send(BuildJobResultRequest(1, "alice", "FX1"));
    EXPECT_EQ(0u, refused.Next().command) << "a frame of length 11 is no frame";
    EXPECT_EQ(0u, m_service.Command("knob-that-does-not-exist").find("error"));
}

TEST_F(FaxServiceTest, LoginServerKnobs)
{
    ASSERT_EQ("ok", m_service.Command("silent on"));
    {
        Client login(m_service.GetLoginPort());
        login.Send(BuildServerRequest("alice"));
        // The line end belongs to the match: the transcript line has to end in "silent", so text
        // such as "silent on" wouldn't satisfy the wait.
        EXPECT_TRUE(WaitForTranscript("silent\r\n"));
    }
    // The knob runs on the serving thread once the request's turn has ended:
    // a reply would stand in the transcript by then.
    ASSERT_EQ("ok", m_service.Command("silent off"));
    EXPECT_EQ(std::string::npos, Transcript().find("reply 1"));

    ASSERT_EQ("ok", m_service.Command("refuse-job on"));
    Client login(m_service.GetLoginPort());
    login.Send(BuildServerRequest("alice"));
    JobServerReply where = ReadJobServerReply(login.Next().body);
    // The reply still names the usual job port; it is the port itself that refuses, and it accepts
    // again under the same number once the knob is off.
    EXPECT_EQ(m_service.GetJobPort(), where.jobPort);
    EXPECT_FALSE(Client(static_cast<unsigned short>(where.jobPort)).Connected());
    ASSERT_EQ("ok", m_service.Command("refuse-job off"));
    EXPECT_TRUE(Client(static_cast<unsigned short>(where.jobPort)).Connected());
}

TEST_F(FaxServiceTest, LateAcceptGoesOutJustBeforeTheNextSendsReply)
{
    Client job(m_service.GetJobPort());
    LogIn(job);
    // Set after the login, so the next reply due on this connection is the one to the first task.
    ASSERT_EQ("ok", m_service.Command("late-accept"));
    JobSendFields task;
    task.serviceType = 1;
    task.userId = "alice";
    task.typeWord = "bmp";
    for (int32_t regId : {5, 6}) {
        task.regId = regId;
        job.Send(BuildTaskSend(task));
        // Only the transcript can show that the first answer is held; reading the socket here
        // would just time out. Waiting also makes sure the hold took place before the second task
        // is sent.
        if (regId == 5) {
            ASSERT_TRUE(WaitForTranscript("reply 24 result 1 held for the next send"));
        }
    }
    // Both answers, the held one first; the knob held only one.
    for (int32_t regId : {5, 6}) {
        JobFrame reply = job.Next();
        ASSERT_EQ(24u, reply.command);
        JobAnswer answer;
        ASSERT_TRUE(ReadJobAnswer(24, reply.body, answer));
        EXPECT_EQ(regId, answer.regId);
        EXPECT_EQ(1u, answer.result);
    }
    // A third task is answered with no further send behind it, which shows that the knob was used
    // up by the first.
    task.regId = 7;
    job.Send(BuildTaskSend(task));
    EXPECT_EQ(24u, job.Next().command);
    EXPECT_NE(std::string::npos, Transcript().find("late reply 24 result 1"));
}

TEST_F(FaxServiceTest, ResetUploadResetsTheConnectionOnTheNextChunk)
{
    Client job(m_service.GetJobPort());
    LogIn(job);
    ASSERT_EQ("ok", m_service.Command("reset-upload"));
    const uint8_t data[16] = {};
    // A single chunk that is both first and last would complete an upload at once, so the missing
    // "stored" line below means the chunk was dropped.
    job.Send(BuildJobChunk(16, 1, 42, 0, JOB_CHUNK_ONLY, data, sizeof data));
    EXPECT_EQ(0u, job.Next().command) << "the connection ends";
    // Waiting for the closing line first gives the check after it its meaning: the chunk has been
    // dealt with by then.
    EXPECT_TRUE(WaitForTranscript("closed: reset on a chunk"));
    EXPECT_EQ(std::string::npos, Transcript().find("stored reg 42"));
}

struct ReportCase
{
    const char* knob;
    const char* path;
    const char* status;
    const char* head;          // text the answer's head holds
    // Empty skips the body check, as for the chunked answer, whose body opens with a chunk size
    // and not with the report text.
    const char* bodyStart;
};

TEST_F(FaxServiceTest, ReportHostAnswers)
{
    const ReportCase cases[] = {
        {"normal", "/report/FX100001.txt", "200 OK", "Content-Length:", "JOB FX100001"},
        {"not-report", "/report/FX100001.txt", "200 OK", "Content-Length:", "<html>"},
        {"no-length", "/report/FX100001.txt", "200 OK", "Transfer-Encoding: chunked", ""},
        {"normal", "/report/..%5Cx.txt", "404 Not Found", "Content-Length:", "not found"},
        {"normal", "/other/FX1.txt", "404 Not Found", "Content-Length:", "not found"},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(std::string(c.knob) + " " + c.path);
        ASSERT_EQ("ok", m_service.Command(std::string("report ") + c.knob));
        Client http(m_service.GetReportPort());
        http.SendText(std::string("GET ") + c.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        // Returns when the service closes the connection after its answer; without that close it
        // would sit out the receive time-out.
        std::string answer = http.ReadAll();
        EXPECT_EQ(0u, answer.find(std::string("HTTP/1.1 ") + c.status));
        size_t end = answer.find("\r\n\r\n");
        ASSERT_NE(std::string::npos, end);
        EXPECT_NE(std::string::npos, answer.substr(0, end).find(c.head));
        if (*c.bodyStart != '\0') {
            // The blank line is 4 characters long, so the body starts at end + 4. As find gives
            // the first match, the text must not occur in the head either.
            EXPECT_EQ(end + 4, answer.find(c.bodyStart));
        }
    }

    // A held request is answered by the next report knob, in that knob's way.
    ASSERT_EQ("ok", m_service.Command("report hold"));
    Client held(m_service.GetReportPort());
    held.SendText("GET /report/FX100009.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // Without this wait the next knob could run before the request arrives, and the request would
    // be answered directly, never having been held.
    ASSERT_TRUE(WaitForTranscript("GET /report/FX100009.txt HTTP/1.1 held"));
    ASSERT_EQ("ok", m_service.Command("report not-report"));
    std::string answer = held.ReadAll();
    EXPECT_EQ(0u, answer.find("HTTP/1.1 200 OK"));
    EXPECT_NE(std::string::npos, answer.find("<html>"));
}

} // namespace
