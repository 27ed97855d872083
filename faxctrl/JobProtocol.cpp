/*
 * Builds the request frames and reads the replies of the job service. A frame is a header with
 * marker, command and total length, followed by a body whose fields stand at fixed byte offsets,
 * numbers low byte first and texts padded with zeros. Outgoing bodies start zeroed, are filled by
 * PutJobU32 and PutJobText and get their header from BuildJobFrame. Incoming bytes go through
 * CJobFrameReassembler::Feed, and the Read functions then pick the fields out of a frame's body.
 * The field helpers check the body's size: a write that does not fit is left out, and a read
 * beyond the end gives 0 or empty text.
 */
#include "faxctrl/JobProtocol.h"

#include <cstring>

namespace {

// The marker in the order it travels. JOB_MARKER, written low byte first, has to give these same
// bytes, or Feed would not find the frames built here.
const uint8_t kMarker[4] = {0xFF, 0xFF, 0x00, 0x00};

// Put together byte by byte, so neither the alignment of p nor the machine's byte order matters:
// 2C 01 00 00 gives 0x12C, which is 300.
uint32_t ReadLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

JobBytes Body(size_t size)
{
    // Zeroed, so offsets that a builder does not fill travel as 0.
    return JobBytes(size, 0);
}

} // namespace

JobBytes BuildJobFrame(uint32_t command, const JobBytes& body)
{
    JobBytes frame(JOB_HEADER_SIZE + body.size(), 0);
    PutJobU32(frame, 0, JOB_MARKER);
    PutJobU32(frame, 4, command);
    // The length counts the header as well as the body, as Feed expects.
    PutJobU32(frame, 8, uint32_t(frame.size()));
    // For an empty body the index would lie one past the end of the frame.
    if (!body.empty())
        memcpy(&frame[JOB_HEADER_SIZE], body.data(), body.size());
    return frame;
}

void PutJobU32(JobBytes& body, size_t offset, uint32_t value)
{
    // The offset is compared first because the subtraction would wrap for one beyond the end. In a
    // body of 10 bytes a value fits at 6 but not at 7, where it is silently left out.
    if (offset > body.size() || body.size() - offset < 4)
        return;
    for (int i = 0; i < 4; ++i)
        body[offset + i] = uint8_t(value >> (8 * i));
}

void PutJobText(JobBytes& body, size_t offset, size_t field, const std::string& text)
{
    // The whole field must fit, not just the text, or nothing is written. A field of 0 is refused
    // because field - 1 would wrap.
    if (field == 0 || offset > body.size() || body.size() - offset < field)
        return;
    size_t count = text.size() < field - 1 ? text.size() : field - 1;
    memcpy(&body[offset], text.data(), count);
    // Clears the rest of the field, at least one byte: "abcdef" in a field of 5 becomes "abcd" and
    // a zero.
    memset(&body[offset + count], 0, field - count);
}

uint32_t JobU32(const JobBytes& body, size_t offset)
{
    if (offset > body.size() || body.size() - offset < 4)
        return 0;
    return ReadLe32(&body[offset]);
}

int16_t JobI16(const JobBytes& body, size_t offset)
{
    if (offset > body.size() || body.size() - offset < 2)
        return 0;
    // Goes through uint16_t so that the top bit becomes the sign: FF FF reads as -1.
    return int16_t(uint16_t(body[offset] | body[offset + 1] << 8));
}

std::string JobText(const JobBytes& body, size_t offset, size_t field)
{
    // An offset equal to the size is refused too, since there is no byte there to point at.
    if (offset >= body.size())
        return std::string();
    // Stays within a short body: a field of 100 at offset 95 of a 150-byte body is searched for 55
    // bytes. A field without a zero is taken whole.
    size_t most = body.size() - offset < field ? body.size() - offset : field;
    const char* start = reinterpret_cast<const char*>(&body[offset]);
    const void* zero = memchr(start, 0, most);
    return std::string(start, zero ? static_cast<const char*>(zero) - start : most);
}

// Works in three stages told apart by m_held: marker, rest of the header, then body. What is held
// stays in m_frame between calls, so a block may end at any byte and may also carry several
// frames. Completed frames are added to the caller's list, and those found before a bad length
// remain there.
CJobFrameReassembler::Status CJobFrameReassembler::Feed(const uint8_t* data, size_t size,
                                                        std::vector<JobFrame>& frames)
{
    // Stays so until Reset, because after a bad length the start of the next frame is unknown.
    if (m_broken)
        return Broken;
    size_t at = 0;
    while (at < size) {
        if (m_held < 4) {
            // Looking for the marker; m_frame holds the bytes that could
            // start it, carried over from the previous block if need be.
            if (m_held == 0) {
                // Skips bytes between frames in one step, but only while nothing is held; a marker
                // already begun has to go on with the very next byte.
                const void* ff = memchr(data + at, 0xFF, size - at);
                if (!ff)
                    break; // nothing in the rest of the block can start a frame
                at = static_cast<const uint8_t*>(ff) - data;
            }
            m_frame[m_held++] = data[at++];
            // Drop leading bytes until what is held is a beginning of the marker.
            while (m_held > 0 && memcmp(m_frame, kMarker, m_held) != 0) {
                // For FF FF FF 00 00 the third FF does not fit; dropping the first leaves FF FF,
                // and the two zeros complete the marker. Clearing everything instead would lose
                // this frame.
                memmove(m_frame, m_frame + 1, m_held - 1);
                --m_held;
            }
            continue;
        }
        if (m_held < JOB_HEADER_SIZE) {
            size_t take = JOB_HEADER_SIZE - m_held;
            if (take > size - at)
                take = size - at;
            memcpy(m_frame + m_held, data + at, take);
            m_held += take;
            at += take;
            // The block ended inside the header; the next call goes on from m_held.
            if (m_held < JOB_HEADER_SIZE)
                break;
            uint32_t length = ReadLe32(m_frame + 8);
            // Checked before a body byte is copied: a length below the header size would make
            // m_length - m_held wrap, and the upper limit bounds what goes into m_frame.
            if (length < JOB_HEADER_SIZE || length > JOB_MAX_FRAME) {
                m_held = 0;
                m_broken = true;
                return Broken;
            }
            m_length = length;
        }
        // Reached in the same turn as the end of the header, so a frame without a body, where take
        // is 0, completes at once instead of waiting for more bytes.
        size_t take = m_length - m_held;
        if (take > size - at)
            take = size - at;
        memcpy(m_frame + m_held, data + at, take);
        m_held += take;
        at += take;
        if (m_held == m_length) {
            JobFrame frame;
            frame.command = ReadLe32(m_frame + 4);
            frame.body.assign(m_frame + JOB_HEADER_SIZE, m_frame + m_length);
            frames.push_back(std::move(frame));
            // Back to the marker stage; bytes left in the block may already belong to the next
            // frame.
            m_held = 0;
            m_length = 0;
        }
    }
    return Ok;
}

void CJobFrameReassembler::Reset()
{
    // The old bytes in m_frame need no clearing, since only the first m_held count.
    m_held = 0;
    m_length = 0;
    m_broken = false;
}

JobBytes BuildServerRequest(const std::string& userId)
{
    // The same size and first two values as in BuildJobLogin, but offset 58, where the login has
    // its password, is left zero.
    JobBytes body = Body(108);
    PutJobU32(body, 0, 17);
    PutJobU32(body, 4, 5);
    PutJobText(body, 8, JOB_USER_ID_FIELD, userId);
    return BuildJobFrame(JOB_CMD_SERVER_REQUEST, body);
}

JobBytes BuildJobLogin(const std::string& userId, const std::string& password)
{
    JobBytes body = Body(108);
    PutJobU32(body, 0, 17);
    PutJobU32(body, 4, 5);
    PutJobText(body, 8, JOB_USER_ID_FIELD, userId);
    // The service reads the password as clear text: it cannot travel otherwise.
    PutJobText(body, 58, JOB_PASSWORD_FIELD, password);
    return BuildJobFrame(JOB_CMD_LOGIN, body);
}

JobBytes BuildKeepAlive(const std::string& userId)
{
    JobBytes body = Body(50);
    PutJobText(body, 0, JOB_USER_ID_FIELD, userId);
    return BuildJobFrame(JOB_CMD_KEEP_ALIVE, body);
}

JobBytes BuildJobResend(int32_t serviceType, int32_t sendType, const std::string& jobId,
                        const std::string& startTime)
{
    JobBytes body = Body(113);
    PutJobU32(body, 0, uint32_t(serviceType));
    PutJobU32(body, 4, uint32_t(sendType));
    // Nothing is put between 8 and 58. The start time ends the body exactly: 88 + 25 = 113.
    PutJobText(body, 58, JOB_ID_FIELD, jobId);
    PutJobText(body, 88, 25, startTime);
    return BuildJobFrame(JOB_CMD_RESEND, body);
}

JobBytes BuildJobCancel(int32_t serviceType, const std::string& userId, const std::string& jobId)
{
    JobBytes body = Body(184);
    PutJobU32(body, 0, uint32_t(serviceType));
    PutJobText(body, 104, JOB_USER_ID_FIELD, userId);
    // The id has 30 bytes here, 154 + 30 = 184. With a larger JOB_ID_FIELD or a smaller body
    // PutJobText would leave it out without notice.
    PutJobText(body, 154, JOB_ID_FIELD, jobId);
    return BuildJobFrame(JOB_CMD_CANCEL, body);
}

JobBytes BuildJobResultRequest(int32_t serviceType, const std::string& userId, const std::string& jobId)
{
    JobBytes body = Body(109);
    PutJobU32(body, 0, uint32_t(serviceType));
    PutJobText(body, 4, JOB_USER_ID_FIELD, userId);
    // This request has a field of 55 for the job id instead of JOB_ID_FIELD, and it fills the body
    // to 109.
    PutJobText(body, 54, 55, jobId);
    return BuildJobFrame(JOB_CMD_RESULT, body);
}

namespace {

// The head that job and task requests share: service type, registration id,
// recipient count, user, replace text, start time, subject and sender.
JobBytes JobSendHead(size_t size, const JobSendFields& f)
{
    // The text fields follow one another without gaps: 82 + 128 = 210, + 25 = 235, + 128 = 363.
    // Changing one field size would make it overlap its neighbour. The callers put their own parts
    // from 413 on.
    JobBytes body = Body(size);
    PutJobU32(body, 0, uint32_t(f.serviceType));
    PutJobU32(body, 4, uint32_t(f.regId));
    PutJobU32(body, 16, uint32_t(f.recipientCount));
    PutJobText(body, 32, JOB_USER_ID_FIELD, f.userId);
    PutJobText(body, 82, JOB_SEND_TEXT_FIELD, f.replace);
    PutJobText(body, 210, JOB_START_TIME_FIELD, f.startTime);
    PutJobText(body, 235, JOB_SEND_TEXT_FIELD, f.subject);
    PutJobText(body, 363, JOB_USER_ID_FIELD, f.from);
    return body;
}

void PutRecipient(JobBytes& body, size_t at, const JobSendFields& f)
{
    // The recipient and four references take 50 + 4 x 128 = 562 bytes. From 418 that ends at 980,
    // the size of a task body; from 413 it ends at 975, where a text task's contents begin.
    PutJobText(body, at, JOB_USER_ID_FIELD, f.to);
    for (size_t i = 0; i < 4; ++i)
        PutJobText(body, at + 50 + i * JOB_SEND_TEXT_FIELD, JOB_SEND_TEXT_FIELD, f.refs[i]);
}

} // namespace

JobBytes BuildJobSend(const JobSendFields& fields)
{
    // Leaves 418 - 413 = 5 bytes for the type word.
    JobBytes body = JobSendHead(418, fields);
    PutJobText(body, 413, JOB_TYPE_WORD_FIELD, fields.typeWord);
    return BuildJobFrame(JOB_CMD_JOB_SEND, body);
}

JobBytes BuildTextJobSend(const JobSendFields& fields)
{
    // 1437 - 413 leaves 1024 bytes for the contents, terminator included; PutJobText cuts longer
    // text.
    JobBytes body = JobSendHead(1437, fields);
    PutJobText(body, 413, JOB_CONTENTS_TEXT_FIELD, fields.contentsText);
    return BuildJobFrame(JOB_CMD_TEXT_JOB_SEND, body);
}

JobBytes BuildTaskSend(const JobSendFields& fields)
{
    JobBytes body = JobSendHead(980, fields);
    PutJobText(body, 413, JOB_TYPE_WORD_FIELD, fields.typeWord);
    PutRecipient(body, 418, fields);
    return BuildJobFrame(JOB_CMD_TASK_SEND, body);
}

JobBytes BuildTextTaskSend(const JobSendFields& fields)
{
    // The recipient stands at 413 here, not 418 as in BuildTaskSend, because there is no type
    // word. The contents again have 1999 - 975 = 1024 bytes.
    JobBytes body = JobSendHead(1999, fields);
    PutRecipient(body, 413, fields);
    PutJobText(body, 975, JOB_CONTENTS_TEXT_FIELD, fields.contentsText);
    return BuildJobFrame(JOB_CMD_TEXT_TASK_SEND, body);
}

JobBytes BuildJobChunk(uint32_t command, int32_t serviceType, int32_t regId, int32_t contentsType,
                       uint32_t flag, const uint8_t* data, size_t count)
{
    if (count > JOB_CHUNK_DATA)
        count = JOB_CHUNK_DATA;
    // The body has the same size however little data it carries. The count at 16 tells how many
    // bytes from 20 on are real, and the rest stay zero.
    JobBytes body = Body(JOB_CHUNK_BODY);
    PutJobU32(body, 0, uint32_t(serviceType));
    PutJobU32(body, 4, uint32_t(regId));
    PutJobU32(body, 8, uint32_t(contentsType));
    PutJobU32(body, 12, flag);
    PutJobU32(body, 16, uint32_t(count));
    // With a count of 0, data is not touched and may be null.
    if (count)
        memcpy(&body[20], data, count);
    return BuildJobFrame(command, body);
}

CJobChunkReader::CJobChunkReader(uint32_t command, int32_t serviceType, int32_t regId, int32_t contentsType)
    : m_command(command), m_serviceType(serviceType), m_regId(regId), m_contentsType(contentsType)
{
}

CJobChunkReader::~CJobChunkReader()
{
    if (m_file)
        fclose(m_file);
}

bool CJobChunkReader::Open(const char* path)
{
    // One reader can serve several files in turn: the earlier file is closed and the flags start
    // afresh.
    if (m_file)
        fclose(m_file);
    m_first = true;
    m_done = false;
    m_failed = false;
    m_file = fopen(path, "rb");
    return m_file != nullptr;
}

bool CJobChunkReader::Next(JobBytes& frame)
{
    if (!m_file || m_done)
        return false;
    uint8_t piece[JOB_CHUNK_DATA];
    size_t count = fread(piece, 1, sizeof piece, m_file);
    // A short read is the normal end of a file, so only ferror marks a failure. The piece read so
    // far is then not handed out.
    if (count < sizeof piece && ferror(m_file)) {
        m_failed = true;
        m_done = true;
        return false;
    }
    // A full piece cannot tell whether more follows. A file of exactly two pieces therefore goes
    // as first, middle and an empty last chunk, and an empty file as one "only" chunk with count
    // 0.
    bool full = count == sizeof piece;
    uint32_t flag = m_first ? (full ? JOB_CHUNK_FIRST : JOB_CHUNK_ONLY) : (full ? JOB_CHUNK_MIDDLE : JOB_CHUNK_LAST);
    m_first = false;
    m_done = !full;
    frame = BuildJobChunk(m_command, m_serviceType, m_regId, m_contentsType, flag, piece, count);
    return true;
}

JobServerReply ReadJobServerReply(const JobBytes& body)
{
    // A short body gives zeros and empty texts, not an error, so the caller cannot tell a missing
    // field from a zero one.
    JobServerReply r;
    r.result = JobU32(body, 0);
    r.jobPort = JobU32(body, 4);
    r.secondPort = JobU32(body, 8);
    r.jobAddress = JobText(body, 12, JOB_ADDRESS_FIELD);
    r.secondAddress = JobText(body, 62, JOB_ADDRESS_FIELD);
    return r;
}

JobLoginReply ReadJobLoginReply(const JobBytes& body)
{
    JobLoginReply r;
    r.result = JobU32(body, 0);
    r.useStat = JobU32(body, 4);
    r.billType = JobU32(body, 8);
    r.useRecvFax = JobU32(body, 12);
    // Offset 16 is passed over. From 20 on the texts follow one another: 20 + 75 = 95, + 100 =
    // 195, + 50 = 245, up to 300.
    r.startTime = JobText(body, 20, 75);
    r.userName = JobText(body, 95, 100);
    r.recvNum = JobText(body, 195, 50);
    r.recvTime = JobText(body, 245, 55);
    return r;
}

bool ReadJobAnswer(uint32_t command, const JobBytes& body, JobAnswer& answer)
{
    // Members that a command's reply does not carry keep their defaults, with nothing left from an
    // earlier answer.
    answer = JobAnswer();
    answer.result = JobU32(body, 0);
    switch (command) {
    case JOB_CMD_JOB_SEND:
    case JOB_CMD_JOB_REFUSED:
    case JOB_CMD_TEXT_JOB_SEND:
    case JOB_CMD_TASK_SEND:
    case JOB_CMD_TEXT_TASK_SEND:
        answer.regId = int32_t(JobU32(body, 4));
        // The job id moves with the command: 24 here, 12 for chunks and cancel, 28 for a resend.
        answer.jobId = JobText(body, 24, JOB_ID_FIELD);
        return true;
    case JOB_CMD_CONTENTS_CHUNK:
    case JOB_CMD_TEXT_ADDRESS_CHUNK:
        answer.regId = int32_t(JobU32(body, 4));
        answer.jobId = JobText(body, 12, JOB_ID_FIELD);
        return true;
    case JOB_CMD_RESEND:
        answer.jobId = JobText(body, 28, JOB_ID_FIELD);
        return true;
    case JOB_CMD_CANCEL:
        // Only two bytes, read with their sign, unlike the 32-bit numbers around it.
        answer.jobStatus = JobI16(body, 4);
        answer.jobId = JobText(body, 12, JOB_ID_FIELD);
        return true;
    default:
        // Takes back the result read above, so an unknown command leaves an empty answer.
        answer = JobAnswer();
        return false;
    }
}

JobResultReply ReadJobResultReply(const JobBytes& body)
{
    JobResultReply r;
    r.result = JobU32(body, 0);
    // The numbers at 4 and 12 are passed over. The texts then join up: 32 + 80 = 112, + 25 = 137,
    // up to 162.
    r.total = JobU32(body, 8);
    r.success = JobU32(body, 16);
    r.failure = JobU32(body, 20);
    r.pages = JobU32(body, 24);
    r.charge = JobU32(body, 28);
    r.jobId = JobText(body, 32, 80);
    r.startTime = JobText(body, 112, 25);
    r.endTime = JobText(body, 137, 25);
    return r;
}
