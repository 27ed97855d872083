// The joined file's index put in file order in place: a file whose sound
// leads its pictures gets its entries by offset and nothing else changes;
// files without an index or that are no AVI are left as they are.
#include "reelsmith/AviIndexOrder.h"
#include "testsupport/TestFolders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

void Put32(std::string& out, uint32_t value)
{
    out.append(reinterpret_cast<const char*>(&value), 4);
}

uint32_t Get32(const std::string& bytes, size_t at)
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

std::string Chunk(const char* id, const std::string& body)
{
    std::string out(id, 4);
    Put32(out, uint32_t(body.size()));
    out += body;
    if (body.size() & 1)
        out += '\0';
    return out;
}

std::string List(const char* type, const std::string& body)
{
    return Chunk("LIST", std::string(type, 4) + body);
}

struct Entry
{
    std::string id;
    uint32_t offset;  // from the 'movi' list's type
    uint32_t size;
};

// An AVI file whose 'movi' list holds chunks of these ids and sizes in this
// order, with an index of the chunks in indexOrder (indexes into chunks).
struct BuiltAvi
{
    std::string bytes;
    std::vector<Entry> chunks;
    size_t indexAt = 0;  // the idx1 chunk's body
};

BuiltAvi Build(const std::vector<std::pair<const char*, uint32_t>>& chunks, const std::vector<size_t>& indexOrder,
               bool withIndex = true)
{
    BuiltAvi avi;
    std::string movi;
    uint32_t offset = 4;
    for (const auto& chunk : chunks) {
        avi.chunks.push_back(Entry{chunk.first, offset, chunk.second});
        std::string data = Chunk(chunk.first, std::string(chunk.second, char(offset)));
        movi += data;
        offset += uint32_t(data.size());
    }
    std::string index;
    for (size_t i : indexOrder) {
        index += avi.chunks[i].id;
        Put32(index, 0x10);
        Put32(index, avi.chunks[i].offset);
        Put32(index, avi.chunks[i].size);
    }
    std::string body = "AVI " + List("hdrl", Chunk("avih", std::string(56, '\0'))) + Chunk("JUNK", "pad") +
                       List("movi", movi);
    avi.indexAt = 4 + body.size() + 8;
    if (withIndex)
        body += Chunk("idx1", index);
    avi.bytes = "RIFF";
    Put32(avi.bytes, uint32_t(body.size()));
    avi.bytes += body;
    avi.indexAt += 4;
    return avi;
}

class AviIndexOrderTest : public ::testing::Test
{
protected:
    std::string Write(const std::string& bytes)
    {
        EXPECT_TRUE(testsupport::WriteBytes(m_path, bytes));
        return std::string(m_path.begin(), m_path.end());
    }

    testsupport::ScratchFolder m_folder{L"aviindexorder"};
    std::wstring m_path = m_folder.File(L"joined.avi");
};

// As AVIFile leaves an interleaved file: the sound's preroll first in the
// list, the index with every picture before the first sound.
TEST_F(AviIndexOrderTest, AnIndexByStreamIsPutInFileOrder)
{
    const std::vector<std::pair<const char*, uint32_t>> chunks = {
        {"01wb", 1600}, {"01wb", 1600}, {"00db", 59}, {"01wb", 1600}, {"00dc", 41}, {"01wb", 1599}, {"00dc", 0},
    };
    BuiltAvi avi = Build(chunks, {2, 4, 6, 0, 1, 3, 5});
    std::string path = Write(avi.bytes);

    ASSERT_EQ(AviIndexOrder::Ordered, PutAviIndexInFileOrder(path));
    std::string after = testsupport::ReadBytes(m_path);
    ASSERT_EQ(avi.bytes.size(), after.size());
    EXPECT_EQ(avi.bytes.substr(0, avi.indexAt), after.substr(0, avi.indexAt)) << "only the index changes";
    for (size_t i = 0; i < chunks.size(); ++i) {
        size_t at = avi.indexAt + i * 16;
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(avi.chunks[i].id, after.substr(at, 4));
        EXPECT_EQ(0x10u, Get32(after, at + 4));
        EXPECT_EQ(avi.chunks[i].offset, Get32(after, at + 8));
        EXPECT_EQ(avi.chunks[i].size, Get32(after, at + 12));
    }
    // Once in order, ordering again changes nothing.
    ASSERT_EQ(AviIndexOrder::Ordered, PutAviIndexInFileOrder(path));
    EXPECT_TRUE(after == testsupport::ReadBytes(m_path));
}

TEST_F(AviIndexOrderTest, FilesItCannotOrderAreLeftAsTheyAre)
{
    const std::vector<std::pair<const char*, uint32_t>> chunks = {{"01wb", 10}, {"00dc", 20}};
    BuiltAvi noIndex = Build(chunks, {}, false);
    BuiltAvi cut = Build(chunks, {1, 0});
    cut.bytes.resize(cut.bytes.size() - 10);  // the index runs past the file's end
    std::string riffPastEnd = cut.bytes;
    struct Case
    {
        const char* what;
        std::string bytes;
        AviIndexOrder result;
    } cases[] = {
        {"no index", noIndex.bytes, AviIndexOrder::NoIndex},
        {"a WAV file", std::string("RIFF\x04\0\0\0WAVE", 12), AviIndexOrder::Unreadable},
        {"an index past the end", riffPastEnd, AviIndexOrder::Unreadable},
        {"an empty file", "", AviIndexOrder::Unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = Write(c.bytes);
        EXPECT_EQ(c.result, PutAviIndexInFileOrder(path));
        EXPECT_TRUE(c.bytes == testsupport::ReadBytes(m_path));
    }
    EXPECT_EQ(AviIndexOrder::Unreadable, PutAviIndexInFileOrder(std::string(m_path.begin(), m_path.end()) + ".none"));
}

}  // namespace
