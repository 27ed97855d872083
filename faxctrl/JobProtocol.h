// The fax job service's framing: what the control and the service exchange
// on the login connection and on the job connection.
//
// Every frame is the 12-byte JobPacketHeader (marker 0xFFFF, command, total
// length with the header) followed by its body. Integers are little-endian;
// texts are fixed-size, zero-filled 8-bit fields.
//
// Pure code: no Windows header, so the reassembler, the readers and the
// chunk reader build natively and run under the sanitizers. Every reader
// checks the frame's length before it looks at a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

enum
{
    JOB_MARKER = 0xFFFF,
    JOB_HEADER_SIZE = 12,
    JOB_MAX_BODY = 5120,
    JOB_MAX_FRAME = JOB_HEADER_SIZE + JOB_MAX_BODY, // 5,132: the frame area
    JOB_CHUNK_DATA = 4096,
    JOB_CHUNK_BODY = 20 + JOB_CHUNK_DATA,           // 4,116
    JOB_CHUNK_FRAME = JOB_HEADER_SIZE + JOB_CHUNK_BODY, // 4,128
    JOB_USER_ID_FIELD = 50,
    JOB_PASSWORD_FIELD = 50,
    JOB_ADDRESS_FIELD = 50,
    JOB_ID_FIELD = 30,
    JOB_SEND_TEXT_FIELD = 128,
    JOB_START_TIME_FIELD = 25,
    JOB_TYPE_WORD_FIELD = 5,
    JOB_CONTENTS_TEXT_FIELD = 1024,
};

enum JobCommand
{
    JOB_CMD_SERVER_REQUEST = 1,
    JOB_CMD_LOGIN = 2,
    JOB_CMD_KEEP_ALIVE = 9,
    JOB_CMD_JOB_SEND = 14,
    JOB_CMD_ADDRESS_CHUNK = 15,
    JOB_CMD_CONTENTS_CHUNK = 16,
    JOB_CMD_RESEND = 17,
    JOB_CMD_CANCEL = 18,
    JOB_CMD_RESULT = 19,
    JOB_CMD_JOB_REFUSED = 21,
    JOB_CMD_TEXT_JOB_SEND = 22,
    JOB_CMD_TEXT_ADDRESS_CHUNK = 23,
    JOB_CMD_TASK_SEND = 24,
    JOB_CMD_TEXT_TASK_SEND = 25,
};

// Flags of a file chunk.
enum JobChunkFlag
{
    JOB_CHUNK_FIRST = 1,
    JOB_CHUNK_MIDDLE = 2,
    JOB_CHUNK_LAST = 3,
    JOB_CHUNK_ONLY = 8,
};

// Results the control gives of its own (the service's codes pass through).
enum
{
    JOB_RESULT_OK = 1,
    JOB_RESULT_SEND_FAILED = 3,
    JOB_RESULT_FILE_UNREADABLE = 35,
    // The service accepted a job or task after the host had begun another:
    // nothing of it went up, so it was not sent.
    JOB_RESULT_REPLACED = 36,
};

typedef std::vector<uint8_t> JobBytes;

// One complete frame as received: its command and its body (the bytes after
// the header, as many as the length field announced).
struct JobFrame
{
    uint32_t command = 0;
    JobBytes body;
};

// Builds a frame: header (marker, command, 12 + body size), then the body.
JobBytes BuildJobFrame(uint32_t command, const JobBytes& body);

// Field writers for request bodies, which are zero-filled first. A text is
// cut to leave its field's last byte zero; the writers never grow the body.
void PutJobU32(JobBytes& body, size_t offset, uint32_t value);
void PutJobText(JobBytes& body, size_t offset, size_t field, const std::string& text);

// Field readers for received bodies. A field wholly or partly past the end
// of the body reads as zero (integers) or stops at the body's end (texts); a
// text stops at its first zero byte or at the end of its field.
uint32_t JobU32(const JobBytes& body, size_t offset);
int16_t JobI16(const JobBytes& body, size_t offset);
std::string JobText(const JobBytes& body, size_t offset, size_t field);

// Cuts the byte stream of one connection into frames. Bytes before a marker
// are skipped; up to three trailing bytes that could start a marker wait for
// the next block. A length below 12 or above 5,132 cannot be a frame: the
// reassembler drops what it holds and reports Broken, and the connection
// must be closed (Reset makes it usable again).
class CJobFrameReassembler
{
public:
    enum Status { Ok, Broken };

    // Appends one received block; complete frames are added to frames in
    // the order they arrived.
    Status Feed(const uint8_t* data, size_t size, std::vector<JobFrame>& frames);

    void Reset();
    bool IsBroken() const { return m_broken; }
    // Bytes held towards the next frame (a partial marker included).
    size_t HeldBytes() const { return m_held; }

private:
    uint8_t m_frame[JOB_MAX_FRAME] = {};
    size_t m_held = 0;
    size_t m_length = 0;
    bool m_broken = false;
};

// Requests without a pending job.
JobBytes BuildServerRequest(const std::string& userId);                         // 1, login connection
JobBytes BuildJobLogin(const std::string& userId, const std::string& password); // 2
JobBytes BuildKeepAlive(const std::string& userId);                             // 9
JobBytes BuildJobResend(int32_t serviceType, int32_t sendType, const std::string& jobId,
                        const std::string& startTime);                          // 17
JobBytes BuildJobCancel(int32_t serviceType, const std::string& userId, const std::string& jobId); // 18
JobBytes BuildJobResultRequest(int32_t serviceType, const std::string& userId,
                               const std::string& jobId);                       // 19

// What the job and task requests (14, 22, 24, 25) carry from the pending
// job. Texts are cut to their wire fields.
struct JobSendFields
{
    int32_t serviceType = 0;
    int32_t regId = 0;
    int32_t recipientCount = 0;   // address lines for 14 and 22; 1 for 24 and 25
    std::string userId;
    std::string replace;          // empty in 22 and in plain task sends
    std::string startTime;
    std::string subject;
    std::string from;
    std::string typeWord;         // contents type word (14, 24)
    std::string contentsText;     // the contents of a text job (22, 25)
    std::string to;               // recipient (24, 25)
    std::string refs[4];          // reference texts (24, 25)
};
JobBytes BuildJobSend(const JobSendFields& fields);      // 14
JobBytes BuildTextJobSend(const JobSendFields& fields);  // 22
JobBytes BuildTaskSend(const JobSendFields& fields);     // 24
JobBytes BuildTextTaskSend(const JobSendFields& fields); // 25

// One file chunk frame (commands 15, 16, 23); count is at most 4096.
JobBytes BuildJobChunk(uint32_t command, int32_t serviceType, int32_t regId, int32_t contentsType,
                       uint32_t flag, const uint8_t* data, size_t count);

// Reads a file for upload as chunk frames: the first piece gets flag 1 when
// it is a full 4096 bytes and 8 otherwise, later pieces 2 when full and 3
// otherwise; the file ends after the first piece that is not full, so a file
// whose size is a multiple of 4096 ends with a chunk of flag 3 and count 0.
// The file is opened read-only, so a read-only file uploads too.
class CJobChunkReader
{
public:
    CJobChunkReader(uint32_t command, int32_t serviceType, int32_t regId, int32_t contentsType);
    ~CJobChunkReader();
    CJobChunkReader(const CJobChunkReader&) = delete;
    CJobChunkReader& operator=(const CJobChunkReader&) = delete;

    // Opens the file (path in the 8-bit code page); false if it cannot be read.
    bool Open(const char* path);
    // The next chunk frame; false when the file has ended or a read failed
    // (Failed() tells which).
    bool Next(JobBytes& frame);
    bool Failed() const { return m_failed; }

private:
    uint32_t m_command;
    int32_t m_serviceType;
    int32_t m_regId;
    int32_t m_contentsType;
    FILE* m_file = nullptr;
    bool m_first = true;
    bool m_done = false;
    bool m_failed = false;
};

// Replies the control reads, each field bounded by its field and the frame.
struct JobServerReply // 1
{
    uint32_t result = 0;
    uint32_t jobPort = 0;
    uint32_t secondPort = 0;
    std::string jobAddress;
    std::string secondAddress;
};
JobServerReply ReadJobServerReply(const JobBytes& body);

struct JobLoginReply // 2
{
    uint32_t result = 0;
    uint32_t useStat = 0;
    uint32_t billType = 0;
    uint32_t useRecvFax = 0;
    std::string startTime;
    std::string userName;
    std::string recvNum;
    std::string recvTime;
};
JobLoginReply ReadJobLoginReply(const JobBytes& body);

// Replies 14, 16, 17, 18, 21, 22, 23, 24 and 25: a result, a registration id
// (zero where the reply has none), a job id and, for 18, the job status.
struct JobAnswer
{
    uint32_t result = 0;
    int32_t regId = 0;
    int16_t jobStatus = 0;
    std::string jobId;
};
// False for a command that is not one of these replies.
bool ReadJobAnswer(uint32_t command, const JobBytes& body, JobAnswer& answer);

struct JobResultReply // 19
{
    uint32_t result = 0;
    uint32_t total = 0;
    uint32_t success = 0;
    uint32_t failure = 0;
    uint32_t pages = 0;
    uint32_t charge = 0;
    std::string jobId;
    std::string startTime;
    std::string endTime;
};
JobResultReply ReadJobResultReply(const JobBytes& body);
