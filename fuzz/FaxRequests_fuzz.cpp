// What the fax job control sends and keeps: every request builder, given any
// texts and numbers, writes each text into its field cut and zero-ended and
// each number where the layout puts it, without one field touching another;
// a file read for upload comes back whole in chunks flagged as the service
// expects; the book of sent requests answers as a plain list of them does.
#include "faxctrl/JobProtocol.h"
#include "faxctrl/SentJobs.h"

#include "fuzz/FuzzSupport.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// What a text field holds of text: up to its first zero, at most field - 1 bytes.
std::string InField(const std::string& text, size_t field)
{
    size_t end = text.find('\0');
    return text.substr(0, end < field - 1 ? end : field - 1);
}

// A text field of a body and the text given for it (not copied: the checks
// run many times an input).
struct Text
{
    Text(size_t at, size_t size, const std::string& given) : offset(at), field(size), text(&given) {}
    size_t offset;
    size_t field;
    const std::string* text;
};

struct Number
{
    size_t offset;
    uint32_t value;
};

// The frame's header and length, then every field read back from the body.
void CheckRequest(const JobBytes& frame, uint32_t command, size_t bodySize, const std::vector<Text>& texts,
                  const std::vector<Number>& numbers)
{
    FUZZ_CHECK(frame.size() == JOB_HEADER_SIZE + bodySize);
    FUZZ_CHECK(JobU32(frame, 0) == JOB_MARKER && JobU32(frame, 4) == command && JobU32(frame, 8) == frame.size());
    // Offsets below are into the body, which follows the header.
    for (const Text& t : texts) {
        FUZZ_CHECK(JobText(frame, JOB_HEADER_SIZE + t.offset, t.field) == InField(*t.text, t.field));
        FUZZ_CHECK(frame[JOB_HEADER_SIZE + t.offset + t.field - 1] == 0);
    }
    for (const Number& n : numbers)
        FUZZ_CHECK(JobU32(frame, JOB_HEADER_SIZE + n.offset) == n.value);
}

void CheckRequests(FuzzedDataProvider& choices)
{
    // Longer than any field they go to: 128 bytes at most, 1,024 for contents.
    auto text = [&choices]() { return choices.ConsumeRandomLengthString(200); };
    JobSendFields f;
    f.serviceType = choices.ConsumeIntegral<int32_t>();
    f.regId = choices.ConsumeIntegral<int32_t>();
    f.recipientCount = choices.ConsumeIntegral<int32_t>();
    f.userId = text();
    f.replace = text();
    f.startTime = text();
    f.subject = text();
    f.from = text();
    f.typeWord = text();
    f.contentsText = choices.ConsumeRandomLengthString(1100);
    f.to = text();
    for (std::string& ref : f.refs)
        ref = text();
    const std::string password = text();
    const std::string jobId = text();
    const int32_t sendType = choices.ConsumeIntegral<int32_t>();

    const std::vector<Number> head = {{0, uint32_t(f.serviceType)}, {4, uint32_t(f.regId)}, {8, 0}, {12, 0},
                                      {16, uint32_t(f.recipientCount)}, {20, 0}, {24, 0}, {28, 0}};
    std::vector<Text> headTexts = {{32, 50, f.userId}, {82, 128, f.replace}, {210, 25, f.startTime},
                                   {235, 128, f.subject}, {363, 50, f.from}};
    auto with = [&headTexts](std::vector<Text> more) {
        more.insert(more.end(), headTexts.begin(), headTexts.end());
        return more;
    };
    CheckRequest(BuildJobSend(f), JOB_CMD_JOB_SEND, 418, with({{413, 5, f.typeWord}}), head);
    CheckRequest(BuildTextJobSend(f), JOB_CMD_TEXT_JOB_SEND, 1437, with({{413, 1024, f.contentsText}}), head);
    CheckRequest(BuildTaskSend(f), JOB_CMD_TASK_SEND, 980,
                 with({{413, 5, f.typeWord}, {418, 50, f.to}, {468, 128, f.refs[0]}, {596, 128, f.refs[1]},
                       {724, 128, f.refs[2]}, {852, 128, f.refs[3]}}),
                 head);
    CheckRequest(BuildTextTaskSend(f), JOB_CMD_TEXT_TASK_SEND, 1999,
                 with({{413, 50, f.to}, {463, 128, f.refs[0]}, {591, 128, f.refs[1]}, {719, 128, f.refs[2]},
                       {847, 128, f.refs[3]}, {975, 1024, f.contentsText}}),
                 head);

    const std::string none;
    CheckRequest(BuildServerRequest(f.userId), JOB_CMD_SERVER_REQUEST, 108, {{8, 50, f.userId}, {58, 50, none}},
                 {{0, 17}, {4, 5}});
    CheckRequest(BuildJobLogin(f.userId, password), JOB_CMD_LOGIN, 108, {{8, 50, f.userId}, {58, 50, password}},
                 {{0, 17}, {4, 5}});
    CheckRequest(BuildKeepAlive(f.userId), JOB_CMD_KEEP_ALIVE, 50, {{0, 50, f.userId}}, {});
    CheckRequest(BuildJobResend(f.serviceType, sendType, jobId, f.startTime), JOB_CMD_RESEND, 113,
                 {{58, 30, jobId}, {88, 25, f.startTime}}, {{0, uint32_t(f.serviceType)}, {4, uint32_t(sendType)}});
    CheckRequest(BuildJobCancel(f.serviceType, f.userId, jobId), JOB_CMD_CANCEL, 184,
                 {{104, 50, f.userId}, {154, 30, jobId}}, {{0, uint32_t(f.serviceType)}});
    CheckRequest(BuildJobResultRequest(f.serviceType, f.userId, jobId), JOB_CMD_RESULT, 109,
                 {{4, 50, f.userId}, {54, 55, jobId}}, {{0, uint32_t(f.serviceType)}});

    // A chunk of any claimed size carries at most a chunk's worth.
    const std::string data = choices.ConsumeRandomLengthString(JOB_CHUNK_DATA + 100);
    const uint32_t flag = choices.ConsumeIntegral<uint32_t>();
    JobBytes chunk = BuildJobChunk(JOB_CMD_CONTENTS_CHUNK, f.serviceType, f.regId, sendType, flag,
                                   reinterpret_cast<const uint8_t*>(data.data()), data.size());
    const uint32_t count = uint32_t(data.size() < JOB_CHUNK_DATA ? data.size() : size_t(JOB_CHUNK_DATA));
    CheckRequest(chunk, JOB_CMD_CONTENTS_CHUNK, JOB_CHUNK_BODY, {},
                 {{0, uint32_t(f.serviceType)}, {4, uint32_t(f.regId)}, {8, uint32_t(sendType)}, {12, flag},
                  {16, count}});
    FUZZ_CHECK(std::string(chunk.begin() + JOB_HEADER_SIZE + 20, chunk.begin() + JOB_HEADER_SIZE + 20 + count)
               == data.substr(0, count));
}

// Sent requests and their answers against a plain list, oldest first.
void CheckBook(FuzzedDataProvider& choices)
{
    static const uint32_t kRequests[] = {JOB_CMD_JOB_SEND, JOB_CMD_TEXT_JOB_SEND, JOB_CMD_TASK_SEND,
                                         JOB_CMD_TEXT_TASK_SEND};
    static const uint32_t kAnswers[] = {JOB_CMD_JOB_SEND, JOB_CMD_JOB_REFUSED, JOB_CMD_TEXT_JOB_SEND,
                                        JOB_CMD_TASK_SEND, JOB_CMD_TEXT_TASK_SEND, JOB_CMD_CONTENTS_CHUNK};
    CSentJobs book;
    std::vector<SentJob> model;
    uint64_t sequence = 0;
    for (int steps = choices.ConsumeIntegralInRange(0, 200); steps > 0; --steps) {
        const int32_t regId = choices.ConsumeIntegralInRange<int32_t>(-1, 3);
        if (choices.ConsumeBool()) {
            SentJob job;
            job.sequence = ++sequence;
            job.command = choices.PickValueInArray(kRequests);
            job.regId = regId;
            book.Add(job);
            if (model.size() == CSentJobs::MaxSent)
                model.erase(model.begin());
            model.push_back(job);
        } else {
            const uint32_t answer = choices.PickValueInArray(kAnswers);
            const uint32_t request = answer == JOB_CMD_JOB_REFUSED ? uint32_t(JOB_CMD_JOB_SEND) : answer;
            uint64_t expected = 0;
            for (size_t i = 0; i < model.size(); ++i) {
                if (model[i].command == request && model[i].regId == regId) {
                    expected = model[i].sequence;
                    model.erase(model.begin() + long(i));
                    break;
                }
            }
            SentJob found;
            bool taken = book.Take(answer, regId, found);
            FUZZ_CHECK(taken == (expected != 0));
            FUZZ_CHECK(!taken || found.sequence == expected);
        }
        FUZZ_CHECK(book.Count() == model.size());
    }
}

std::string g_uploadPath;

void RemoveUploadFile()
{
    unlink(g_uploadPath.c_str());
}

// A file of this process's own, in memory where the machine has such a folder.
const std::string& UploadPath()
{
    if (g_uploadPath.empty()) {
        for (const char* folder : {"/dev/shm", "/tmp"}) {
            std::string name = std::string(folder) + "/faxrequests-XXXXXX";
            int file = mkstemp(&name[0]);
            if (file < 0)
                continue;
            close(file);
            g_uploadPath = name;
            atexit(RemoveUploadFile);
            break;
        }
        FUZZ_CHECK(!g_uploadPath.empty());
    }
    return g_uploadPath;
}

// The rest of the input as a file, read for upload.
void CheckUpload(const std::string& bytes)
{
    const std::string& path = UploadPath();
    FILE* file = fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    fclose(file);

    CJobChunkReader reader(JOB_CMD_ADDRESS_CHUNK, 2, 77, 0);
    FUZZ_CHECK(reader.Open(path.c_str()));
    JobBytes frame;
    std::string joined;
    size_t chunks = 0;
    while (reader.Next(frame)) {
        FUZZ_CHECK(frame.size() == JOB_CHUNK_FRAME && JobU32(frame, 4) == JOB_CMD_ADDRESS_CHUNK);
        const uint8_t* body = frame.data() + JOB_HEADER_SIZE;
        FUZZ_CHECK(JobU32(frame, JOB_HEADER_SIZE) == 2 && JobU32(frame, JOB_HEADER_SIZE + 4) == 77);
        const uint32_t count = JobU32(frame, JOB_HEADER_SIZE + 16);
        FUZZ_CHECK(count <= JOB_CHUNK_DATA);
        // Full pieces until the first that is not; first 1 or 8, then 2 or 3.
        const bool last = size_t(chunks) * JOB_CHUNK_DATA + count == bytes.size() && count < JOB_CHUNK_DATA;
        const uint32_t flag = JobU32(frame, JOB_HEADER_SIZE + 12);
        if (chunks == 0)
            FUZZ_CHECK(flag == (last ? JOB_CHUNK_ONLY : JOB_CHUNK_FIRST));
        else
            FUZZ_CHECK(flag == (last ? JOB_CHUNK_LAST : JOB_CHUNK_MIDDLE));
        FUZZ_CHECK(last || count == JOB_CHUNK_DATA);
        joined.append(reinterpret_cast<const char*>(body + 20), count);
        ++chunks;
    }
    FUZZ_CHECK(!reader.Failed());
    FUZZ_CHECK(joined == bytes);
    FUZZ_CHECK(chunks == bytes.size() / JOB_CHUNK_DATA + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider choices(data, size);
    CheckRequests(choices);
    CheckBook(choices);
    CheckUpload(choices.ConsumeRemainingBytesAsString());
    return 0;
}
