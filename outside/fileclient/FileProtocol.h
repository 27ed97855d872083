// The file server's protocol (TCP), shared by the file-client control and
// its server. No Windows header: it is tested by tables.
//
// On connecting, the server sends a u32 session code: 0 opens the session,
// any other code rejects it (e.g. 302) and the server closes. Per upload the
// client then sends u32 folder length + folder (UTF-8), u32 name length +
// name, u64 size, then the bytes; the server answers with a u32 code (0 =
// stored). Integers are little-endian. The server stores under
// <root>/<folder>/<name> and refuses any folder or name that is not one plain
// path element (an empty folder is the root).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fileproto {

// Codes of the session greeting, the upload answer and the control's events.
constexpr uint32_t kSuccess = 0;
constexpr uint32_t kNotConnected = 3;
constexpr uint32_t kBrokenConnection = 101;
constexpr uint32_t kInProgress = 205;
constexpr uint32_t kCannotOpenFileClient = 212;
constexpr uint32_t kAccessDenied = 302;
constexpr uint32_t kCannotCreateFileServer = 315;
constexpr uint32_t kCannotWriteFileServer = 317;

// Longest folder or name the server takes, in bytes.
constexpr uint32_t kMaxElement = 1024;

void PutU32(std::vector<uint8_t>& out, uint32_t value);
uint32_t GetU32(const uint8_t* in);

// The bytes that precede an upload's data.
std::vector<uint8_t> EncodeUploadHeader(const std::string& folder, const std::string& name, uint64_t size);

struct UploadHeader
{
    std::string folder;
    std::string name;
    uint64_t size = 0;
};

// Reads an upload header from the stream of bytes as they arrive.
class UploadHeaderReader
{
public:
    enum class State { Reading, Done, Invalid };

    // Takes bytes up to the end of the header; returns how many it took.
    size_t Feed(const uint8_t* data, size_t length);
    State GetState() const { return m_state; }
    const UploadHeader& Header() const { return m_header; }

private:
    enum class Field { FolderLength, Folder, NameLength, Name, Size };

    void Complete();

    State m_state = State::Reading;
    Field m_field = Field::FolderLength;
    std::vector<uint8_t> m_pending;   // bytes of the current field so far
    size_t m_wanted = 4;              // bytes the current field needs
    UploadHeader m_header;
};

// Whether text is one plain path element: not empty, not "." or "..", no
// separator, drive colon, wildcard or control character, no trailing dot or
// blank (which Windows drops, so "..." would name the parent), not a device
// name (CON, NUL, COM1 ...).
bool IsPlainPathElement(const std::string& text);

} // namespace fileproto
