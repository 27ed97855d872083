// The job service framing: the reassembler fed the stream in the pieces the
// network may cut it into, the readers of the replies on short and
// unterminated bodies, the request layouts and the file chunks.
#include "faxctrl/JobProtocol.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Goes through BuildJobFrame, so the length field matches the body; RawFrame below is for headers
// whose length lies.
JobBytes Frame(uint32_t command, size_t bodySize, uint8_t fill)
{
    return BuildJobFrame(command, JobBytes(bodySize, fill));
}

// A frame with any length field, its body as long as the field says (or empty).
JobBytes RawFrame(uint32_t command, uint32_t length)
{
    JobBytes frame(JOB_HEADER_SIZE, 0);
    PutJobU32(frame, 0, JOB_MARKER);
    PutJobU32(frame, 4, command);
    PutJobU32(frame, 8, length);
    // The body grows only for lengths from 13 to 5,148. So 5,133 yields a real frame one byte over
    // the limit, while 0xFFFFFFFF stays a bare header and does not ask for 4 GB.
    if (length > JOB_HEADER_SIZE && length <= JOB_MAX_FRAME + 16)
        frame.resize(length, 0x5A);
    return frame;
}

JobBytes Join(std::initializer_list<JobBytes> parts)
{
    JobBytes all;
    for (const JobBytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// On the wire the marker is FF FF 00 00. These bytes hold several false starts but no whole
// marker, and they end in FF FF 00, so a real frame joined behind them makes the reassembler give
// up a three-byte match and start again at the very next FF.
const JobBytes kGarbage = {0x00, 0x12, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0x01, 0xFF, 0xFF, 0x00};

struct StreamCase
{
    const char* name;
    JobBytes stream;
    // Must ascend and stay within the stream: the test computes each block's size as end - from in
    // size_t, which would wrap otherwise. Empty means the whole stream arrives as one block.
    std::vector<size_t> cuts;          // block boundaries, in stream offsets
    std::vector<uint32_t> commands;    // frames expected, in order
    std::vector<size_t> bodySizes;
    // When true, commands and bodySizes list just the frames completed before the bad length.
    bool broken;
};

std::vector<StreamCase> StreamCases()
{
    JobBytes login = Frame(2, 300, 0x41);
    JobBytes answer = Frame(14, 64, 0x42);
    JobBytes empty = Frame(9, 0, 0);
    JobBytes largest = Frame(16, JOB_MAX_BODY, 0x43);
    JobBytes garbageThenLogin = Join({kGarbage, login});
    JobBytes everyByte = Join({kGarbage, login, answer});
    // Cuts at 1 to size - 1, with the stream's end added by the test, make each Feed call carry
    // exactly one byte: 11 + 312 + 76 = 399 calls.
    std::vector<size_t> single;
    for (size_t i = 1; i < everyByte.size(); ++i)
        single.push_back(i);
    // The broken cases put a valid answer behind the bad header where they can, to show that
    // nothing after it is delivered. In the last case the cut at 10 falls inside the length field
    // (bytes 8 to 11), so the length can be judged only once the second block is in.
    return {
        {"whole frame", login, {}, {2}, {300}, false},
        {"header split after 5 bytes", login, {5}, {2}, {300}, false},
        {"header split after the marker", login, {4}, {2}, {300}, false},
        {"marker split 2 + 2", login, {2}, {2}, {300}, false},
        {"marker split 3 + 1 behind garbage", garbageThenLogin, {kGarbage.size() + 3}, {2}, {300}, false},
        {"marker split 1 + 3 behind garbage", garbageThenLogin, {kGarbage.size() + 1}, {2}, {300}, false},
        {"body split", login, {100, 200}, {2}, {300}, false},
        {"two frames in one block", Join({login, answer}), {}, {2, 14}, {300, 64}, false},
        {"second frame's header split", Join({login, answer}), {login.size() + 7}, {2, 14}, {300, 64}, false},
        {"garbage before the marker", garbageThenLogin, {}, {2}, {300}, false},
        {"block without a marker dropped", Join({JobBytes(40, 0x33), login}), {40}, {2}, {300}, false},
        {"every byte its own block", everyByte, single, {2, 14}, {300, 64}, false},
        {"empty body", Join({empty, answer}), {}, {9, 14}, {0, 64}, false},
        {"largest frame", Join({largest, answer}), {3000}, {16, 14}, {JOB_MAX_BODY, 64}, false},
        {"length below 12", Join({RawFrame(2, 11), answer}), {}, {}, {}, true},
        {"length zero", RawFrame(2, 0), {}, {}, {}, true},
        {"length above 5,132", Join({RawFrame(2, JOB_MAX_FRAME + 1), answer}), {}, {}, {}, true},
        {"bad length after a good frame", Join({answer, RawFrame(2, 0xFFFFFFFF)}), {}, {14}, {64}, true},
        {"bad length split across blocks", Join({RawFrame(2, 5), answer}), {10}, {}, {}, true},
    };
}

TEST(FaxFrames, ReassemblerCutsTheStreamIntoFrames)
{
    // The range-for keeps the returned vector alive for the whole loop, so the reference c stays
    // valid.
    for (const StreamCase& c : StreamCases()) {
        SCOPED_TRACE(c.name);
        // A new reassembler for each case, since bytes held or a broken state would otherwise
        // carry over into the next stream.
        CJobFrameReassembler reassembler;
        std::vector<JobFrame> frames;
        size_t from = 0;
        std::vector<size_t> ends = c.cuts;
        // The stream's end closes the last block, so a case without cuts still feeds once.
        ends.push_back(c.stream.size());
        CJobFrameReassembler::Status status = CJobFrameReassembler::Ok;
        for (size_t end : ends) {
            status = reassembler.Feed(c.stream.data() + from, end - from, frames);
            from = end;
            // Stops as a connection would, which leaves the Broken status in place for the check
            // below.
            if (status == CJobFrameReassembler::Broken)
                break;
        }
        EXPECT_EQ(c.broken, status == CJobFrameReassembler::Broken);
        EXPECT_EQ(c.broken, reassembler.IsBroken());
        // Must be an ASSERT: the loop below indexes commands and bodySizes by the number of frames
        // received.
        ASSERT_EQ(c.commands.size(), frames.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(c.commands[i], frames[i].command);
            EXPECT_EQ(c.bodySizes[i], frames[i].body.size());
        }
        // These streams end exactly on a frame boundary, so any byte still held would mean a frame
        // was cut at the wrong place.
        if (!c.broken) {
            EXPECT_EQ(0u, reassembler.HeldBytes());
        }
    }
}

TEST(FaxFrames, BrokenStreamStaysBrokenUntilReset)
{
    CJobFrameReassembler reassembler;
    std::vector<JobFrame> frames;
    // Length 11 is one less than the header itself, the largest value that is too small.
    JobBytes bad = RawFrame(2, 11);
    JobBytes good = Frame(17, 64, 0);
    ASSERT_EQ(CJobFrameReassembler::Broken, reassembler.Feed(bad.data(), bad.size(), frames));
    // A well-formed frame is refused too: after a bad length the position in the stream is lost,
    // so nothing that follows can be taken as a frame until Reset.
    EXPECT_EQ(CJobFrameReassembler::Broken, reassembler.Feed(good.data(), good.size(), frames));
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(0u, reassembler.HeldBytes());
    reassembler.Reset();
    EXPECT_EQ(CJobFrameReassembler::Ok, reassembler.Feed(good.data(), good.size(), frames));
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(17u, frames[0].command);
}

TEST(FaxFrames, PartialMarkerIsHeldAndFalseStartsAreDropped)
{
    CJobFrameReassembler reassembler;
    std::vector<JobFrame> frames;
    const uint8_t tail[] = {0x10, 0x20, 0xFF, 0xFF, 0x00};
    reassembler.Feed(tail, sizeof tail, frames);
    // 10 and 20 cannot start a marker and go at once; FF FF 00 is its first three bytes and waits
    // for a fourth.
    EXPECT_EQ(3u, reassembler.HeldBytes());
    // FF FF 00 then FF: not a marker; only the last FF can still start one.
    const uint8_t wrong[] = {0xFF};
    reassembler.Feed(wrong, sizeof wrong, frames);
    EXPECT_EQ(1u, reassembler.HeldBytes());
    // FF 01 is no marker start and neither is 02, so the held FF is dropped along with the new
    // bytes.
    const uint8_t none[] = {0x01, 0x02};
    reassembler.Feed(none, sizeof none, frames);
    EXPECT_EQ(0u, reassembler.HeldBytes());
    EXPECT_TRUE(frames.empty());
}

// The text readers never run past their field or the body, and stop at a zero.
TEST(FaxFrames, RepliesReadBoundedFields)
{
    JobBytes body(64, 0);
    PutJobU32(body, 0, 1);
    PutJobU32(body, 4, 77);
    // In this reply the job id lies at offset 24, behind the result at 0 and the registration id
    // at 4.
    PutJobText(body, 24, JOB_ID_FIELD, "J2026-0001");
    JobAnswer a;
    ASSERT_TRUE(ReadJobAnswer(JOB_CMD_JOB_SEND, body, a));
    EXPECT_EQ(1u, a.result);
    EXPECT_EQ(77, a.regId);
    EXPECT_EQ("J2026-0001", a.jobId);

    // Job id without a terminator: cut at its field.
    JobBytes open(64, 'x');
    // From offset 24 the body still has 40 bytes and no zero, so only the 30-byte field limit can
    // end the text.
    ASSERT_TRUE(ReadJobAnswer(JOB_CMD_TASK_SEND, open, a));
    EXPECT_EQ(std::string(JOB_ID_FIELD, 'x'), a.jobId);
    // ... and at the body's end when the body is shorter than the field.
    JobBytes shortBody(30, 'y');
    ASSERT_TRUE(ReadJobAnswer(JOB_CMD_JOB_SEND, shortBody, a));
    // 30 bytes of body less the offset of 24 leave six.
    EXPECT_EQ(std::string(6, 'y'), a.jobId);
    // A body shorter than the fields reads them as zero and empty.
    JobBytes tiny(3, 0xEE);
    ASSERT_TRUE(ReadJobAnswer(JOB_CMD_CONTENTS_CHUNK, tiny, a));
    // Three of the result's four bytes are present, yet it reads as zero and not as 0xEEEEEE. The
    // same answer object is reused throughout, so these checks also show that values from the
    // previous reply do not survive.
    EXPECT_EQ(0u, a.result);
    EXPECT_EQ(0, a.regId);
    EXPECT_EQ("", a.jobId);
    ASSERT_TRUE(ReadJobAnswer(JOB_CMD_CANCEL, JobBytes(), a));
    EXPECT_EQ("", a.jobId);

    JobBytes cancel(64, 0);
    // FE FF is 0xFFFE in little-endian order, which is -2 as a signed 16-bit status. The cancel
    // reply also has its job id at 12, not at 24.
    cancel[4] = 0xFE;
    cancel[5] = 0xFF;
    PutJobText(cancel, 12, JOB_ID_FIELD, "J7");
    ASSERT_TRUE(ReadJobAnswer(JOB_CMD_CANCEL, cancel, a));
    EXPECT_EQ(-2, a.jobStatus);
    EXPECT_EQ("J7", a.jobId);
    EXPECT_FALSE(ReadJobAnswer(JOB_CMD_KEEP_ALIVE, cancel, a));

    JobBytes server(112, 0);
    PutJobU32(server, 0, 1);
    PutJobU32(server, 4, 6101);
    PutJobText(server, 12, JOB_ADDRESS_FIELD, "127.0.0.1");
    JobServerReply s = ReadJobServerReply(server);
    EXPECT_EQ(6101u, s.jobPort);
    EXPECT_EQ("127.0.0.1", s.jobAddress);
    EXPECT_EQ("", s.secondAddress);
    // The address begins at 12, so a 20-byte body leaves eight characters of it.
    JobServerReply cut = ReadJobServerReply(JobBytes(20, 'a'));
    EXPECT_EQ("aaaaaaaa", cut.jobAddress);

    // With no zero anywhere in the body, only the end of a field or of the body can stop a text,
    // so the sizes below are the limits themselves.
    JobBytes login(300, 'n');
    JobLoginReply l = ReadJobLoginReply(login);
    EXPECT_EQ(75u, l.startTime.size());
    EXPECT_EQ(100u, l.userName.size());
    EXPECT_EQ(50u, l.recvNum.size());
    EXPECT_EQ(55u, l.recvTime.size());

    JobBytes result(162, 0);
    PutJobU32(result, 8, 3);
    PutJobU32(result, 24, 2);
    PutJobText(result, 32, 80, "J9");
    PutJobText(result, 137, 25, "20261215041500");
    JobResultReply r = ReadJobResultReply(result);
    EXPECT_EQ(3u, r.total);
    EXPECT_EQ(2u, r.pages);
    EXPECT_EQ("J9", r.jobId);
    EXPECT_EQ("20261215041500", r.endTime);
    // The end time starts at 137, so 140 bytes leave three of its 25.
    EXPECT_EQ(3u, ReadJobResultReply(JobBytes(140, 'z')).endTime.size());
}

struct RequestCase
{
    const char* name;
    JobBytes frame;
    uint32_t command;
    // Whole frame, header included, as the length field counts it; the text offsets below count
    // from the body.
    size_t length;
    std::vector<std::pair<size_t, std::string>> texts; // offset into the body, text
};

TEST(FaxFrames, RequestsHaveTheirLayout)
{
    std::string longId(80, 'u');
    std::vector<RequestCase> cases = {
        {"job server request", BuildServerRequest("alice"), 1, 120, {{8, "alice"}, {58, ""}}},
        {"job login", BuildJobLogin("alice", "secret"), 2, 120, {{8, "alice"}, {58, "secret"}}},
        {"long user id cut to its field", BuildJobLogin(longId, "p"), 2, 120,
         {{8, std::string(49, 'u')}, {58, "p"}}},
        {"keep-alive", BuildKeepAlive("alice"), 9, 62, {{0, "alice"}}},
        {"resend", BuildJobResend(1, -1, "J5", "20261215"), 17, 125, {{58, "J5"}, {88, "20261215"}}},
        {"cancel", BuildJobCancel(2, "alice", "J6"), 18, 196, {{104, "alice"}, {154, "J6"}}},
        {"result", BuildJobResultRequest(1, "alice", "J7"), 19, 121, {{4, "alice"}, {54, "J7"}}},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.length, c.frame.size());
        EXPECT_EQ(uint32_t(JOB_MARKER), JobU32(c.frame, 0));
        EXPECT_EQ(c.command, JobU32(c.frame, 4));
        EXPECT_EQ(c.length, JobU32(c.frame, 8));
        // Strips the header so that the offsets in the table can be used as they stand.
        JobBytes body(c.frame.begin() + JOB_HEADER_SIZE, c.frame.end());
        // One width of 50 serves all fields, though job ids have 30 bytes and start times 25: a
        // text ends at its first zero, or at the body's end for a start time in the last field. A
        // field filled without its closing zero would run on and fail the comparison.
        for (const auto& text : c.texts)
            EXPECT_EQ(text.second, JobText(body, text.first, 50));
    }
    JobBytes login = BuildJobLogin("a", "b");
    // Read from the whole frame, so 12 and 16 are body offsets 0 and 4.
    EXPECT_EQ(17u, JobU32(login, 12));
    EXPECT_EQ(5u, JobU32(login, 16));
    // The long id left its field's last byte zero and the password untouched.
    JobBytes cut = BuildJobLogin(longId, "");
    EXPECT_EQ(0, cut[JOB_HEADER_SIZE + 8 + 49]);
    EXPECT_EQ(0, cut[JOB_HEADER_SIZE + 58]);
    JobBytes resend = BuildJobResend(1, -1, "J", "");
    // A negative send type travels as its two's complement bits.
    EXPECT_EQ(0xFFFFFFFFu, JobU32(resend, JOB_HEADER_SIZE + 4));
}

struct SendField
{
    size_t offset;
    size_t field;
    std::string text;
};

struct SendCase
{
    const char* name;
    JobBytes frame;
    uint32_t command;
    uint32_t length;
    std::vector<SendField> fields;
};

TEST(FaxFrames, JobAndTaskSendsHaveTheirLayout)
{
    JobSendFields f;
    f.serviceType = -2;
    f.regId = 77;
    f.recipientCount = 3;
    f.userId = "alice";
    f.replace = "rep";
    f.startTime = std::string(40, 't');  // cut to 24
    f.subject = "subject";
    f.from = "0212345678";
    f.typeWord = "jpeg2";                // five characters: cut to four
    f.contentsText = "hello fax";
    f.to = "0298765432";
    f.refs[0] = "r1";
    f.refs[3] = std::string(200, 'z');   // cut to 127
    // The part common to all four requests. The fields adjoin: 32 + 50 = 82, 82 + 128 = 210, 210 +
    // 25 = 235, 235 + 128 = 363, and 363 + 50 = 413, where the layouts start to differ.
    const std::vector<SendField> head = {{32, 50, "alice"}, {82, 128, "rep"}, {210, 25, std::string(24, 't')},
                                         {235, 128, "subject"}, {363, 50, "0212345678"}};
    // Takes its list by value and puts the common fields in front, so each case names only what
    // follows offset 413.
    auto with = [&head](std::vector<SendField> more) {
        more.insert(more.begin(), head.begin(), head.end());
        return more;
    };
    // The lengths follow from the layout: the job send is 12 + 413 + 5 = 430, the text task send
    // 12 + 413 + 50 + 4 * 128 + 1024 = 2,011. The task send has the five-byte type word before the
    // recipient, which moves its recipient and references five bytes further than in the text task
    // send.
    std::vector<SendCase> cases = {
        {"job send", BuildJobSend(f), 14, 430, with({{413, 5, "jpeg"}})},
        {"text job send", BuildTextJobSend(f), 22, 1449, with({{413, 1024, "hello fax"}})},
        {"task send", BuildTaskSend(f), 24, 992,
         with({{413, 5, "jpeg"}, {418, 50, "0298765432"}, {468, 128, "r1"}, {596, 128, ""}, {724, 128, ""},
               {852, 128, std::string(127, 'z')}})},
        {"text task send", BuildTextTaskSend(f), 25, 2011,
         with({{413, 50, "0298765432"}, {463, 128, "r1"}, {847, 128, std::string(127, 'z')},
               {975, 1024, "hello fax"}})},
    };
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.length, c.frame.size());
        EXPECT_EQ(c.command, JobU32(c.frame, 4));
        EXPECT_EQ(c.length, JobU32(c.frame, 8));
        JobBytes body(c.frame.begin() + JOB_HEADER_SIZE, c.frame.end());
        EXPECT_EQ(0xFFFFFFFEu, JobU32(body, 0));
        EXPECT_EQ(77u, JobU32(body, 4));
        // Three in the task sends as well: the builders write the count they are given, so setting
        // 1 for a task is up to the caller.
        EXPECT_EQ(3u, JobU32(body, 16));
        // Words that no member of JobSendFields fills must go out as zero; the offset is printed
        // on failure.
        for (size_t zero : {8u, 12u, 20u, 24u, 28u})
            EXPECT_EQ(0u, JobU32(body, zero)) << zero;
        for (const SendField& field : c.fields) {
            EXPECT_EQ(field.text, JobText(body, field.offset, field.field)) << field.offset;
            // The text comparison alone would also accept a field filled to its last byte by some
            // other value after the zero, so the final byte is checked separately.
            EXPECT_EQ(0, body[field.offset + field.field - 1]) << "last byte of the field at " << field.offset;
        }
    }
}

struct ChunkCase
{
    const char* name;
    size_t fileSize;
    // Includes the closing chunk of count 0 that a file of exactly 4,096 bytes needs, since a full
    // first piece does not tell that the file has ended.
    std::vector<std::pair<uint32_t, uint32_t>> chunks; // flag, byte count
};

TEST(FaxFrames, FilesGoUpInFlaggedChunks)
{
    std::vector<ChunkCase> cases = {
        {"100 bytes", 100, {{JOB_CHUNK_ONLY, 100}}},
        {"empty", 0, {{JOB_CHUNK_ONLY, 0}}},
        {"4,096 bytes", 4096, {{JOB_CHUNK_FIRST, 4096}, {JOB_CHUNK_LAST, 0}}},
        {"4,097 bytes", 4097, {{JOB_CHUNK_FIRST, 4096}, {JOB_CHUNK_LAST, 1}}},
        {"three pieces", 2 * 4096 + 10,
         {{JOB_CHUNK_FIRST, 4096}, {JOB_CHUNK_MIDDLE, 4096}, {JOB_CHUNK_LAST, 10}}},
    };
    const char* path = "faxframes_chunks.bin";
    for (const ChunkCase& c : cases) {
        SCOPED_TRACE(c.name);
        JobBytes data(c.fileSize);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 7 + 3);
        FILE* f = fopen(path, "wb");
        ASSERT_NE(nullptr, f);
        // An empty vector may give a null data pointer, which fwrite should not be handed.
        if (!data.empty())
            fwrite(data.data(), 1, data.size(), f);
        // Closing flushes the buffered bytes to disk; the reader opens the file by path and would
        // otherwise see it short.
        fclose(f);

        CJobChunkReader reader(JOB_CMD_ADDRESS_CHUNK, 1, 42, 0);
        ASSERT_TRUE(reader.Open(path));
        JobBytes frame, joined;
        std::vector<std::pair<uint32_t, uint32_t>> got;
        while (reader.Next(frame)) {
            // Each chunk frame has the full 4,128 bytes even when it carries 0 or 10, so the count
            // at body offset 16, not the frame size, tells how much is data. The ASSERT also
            // guards the fixed offsets read below.
            ASSERT_EQ(size_t(JOB_CHUNK_FRAME), frame.size());
            EXPECT_EQ(uint32_t(JOB_CMD_ADDRESS_CHUNK), JobU32(frame, 4));
            EXPECT_EQ(uint32_t(JOB_CHUNK_FRAME), JobU32(frame, 8));
            JobBytes body(frame.begin() + JOB_HEADER_SIZE, frame.end());
            EXPECT_EQ(1u, JobU32(body, 0));
            EXPECT_EQ(42u, JobU32(body, 4));
            uint32_t count = JobU32(body, 16);
            got.emplace_back(JobU32(body, 12), count);
            joined.insert(joined.end(), body.begin() + 20, body.begin() + 20 + count);
        }
        // Next returns false both at the end and on a read error; only Failed separates a complete
        // upload from one cut short.
        EXPECT_FALSE(reader.Failed());
        EXPECT_EQ(c.chunks, got);
        EXPECT_EQ(data, joined);
    }
    remove(path);

    CJobChunkReader missing(JOB_CMD_CONTENTS_CHUNK, 1, 1, 1);
    EXPECT_FALSE(missing.Open("faxframes_no_such_file.bin"));
    JobBytes frame;
    // Next may be called after a failed Open and must simply yield no frame.
    EXPECT_FALSE(missing.Next(frame));
}

} // namespace
