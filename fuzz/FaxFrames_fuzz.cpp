// The fax job service's frame reassembler, fed a stream in pieces the input
// chooses, must dispatch the frames a plain reading of the whole stream
// finds, and break where it breaks: at the first header whose length is
// below 12 or above 5,132. The reply readers and the chunk builder then read
// every frame without running past it.
#include "faxctrl/JobProtocol.h"

#include "fuzz/FuzzSupport.h"

#include <cstring>

namespace {

struct Framing
{
    std::vector<JobFrame> frames;
    bool broken = false;
};

Framing ReadWhole(const JobBytes& stream)
{
    static const uint8_t marker[4] = {0xFF, 0xFF, 0x00, 0x00};
    Framing out;
    size_t at = 0;
    for (;;) {
        size_t found = at;
        while (found + 4 <= stream.size() && memcmp(&stream[found], marker, 4) != 0)
            ++found;
        if (found + JOB_HEADER_SIZE > stream.size())
            break;
        uint32_t length = JobU32(stream, found + 8);
        if (length < JOB_HEADER_SIZE || length > JOB_MAX_FRAME) {
            out.broken = true;
            break;
        }
        if (stream.size() - found < length)
            break;
        JobFrame frame;
        frame.command = JobU32(stream, found + 4);
        frame.body.assign(stream.begin() + found + JOB_HEADER_SIZE, stream.begin() + found + length);
        out.frames.push_back(frame);
        at = found + length;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    JobBytes stream = Exact(data, size);
    FuzzedDataProvider choices(data, size);
    Framing got;
    CJobFrameReassembler reassembler;
    size_t at = 0;
    for (size_t piece : PieceLengths(choices, stream.size(), JOB_MAX_FRAME + 8)) {
        JobBytes block(stream.begin() + at, stream.begin() + at + piece);
        at += piece;
        if (reassembler.Feed(block.data(), block.size(), got.frames) == CJobFrameReassembler::Broken) {
            got.broken = true;
            break;
        }
    }
    Framing expected = ReadWhole(stream);
    FUZZ_CHECK(got.broken == expected.broken);
    FUZZ_CHECK(got.frames.size() == expected.frames.size());
    for (size_t i = 0; i < got.frames.size(); ++i) {
        FUZZ_CHECK(got.frames[i].command == expected.frames[i].command);
        FUZZ_CHECK(got.frames[i].body == expected.frames[i].body);
        // Every reader on every body, whatever its command.
        const JobBytes& body = got.frames[i].body;
        JobAnswer answer;
        ReadJobAnswer(got.frames[i].command, body, answer);
        FUZZ_CHECK(answer.jobId.size() <= JOB_ID_FIELD);
        JobServerReply server = ReadJobServerReply(body);
        FUZZ_CHECK(server.jobAddress.size() <= JOB_ADDRESS_FIELD && server.jobAddress.size() <= body.size());
        JobLoginReply login = ReadJobLoginReply(body);
        FUZZ_CHECK(login.userName.size() <= 100);
        JobResultReply result = ReadJobResultReply(body);
        FUZZ_CHECK(result.endTime.size() <= 25);
    }
    return 0;
}
