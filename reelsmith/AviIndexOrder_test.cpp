// The joined file's index mended in place: a file whose sound leads its
// pictures gets its entries by offset and its pictures' key frames, nothing
// else changes; files without an index or that are no AVI are left as they
// are, and sizes they claim beyond their bytes are never allocated.
#include "reelsmith/AviIndexOrder.h"
#include "testsupport/RiffBytes.h"
#include "testsupport/TestFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// Every allocation of this program: the largest one is kept, and one the
// 32-bit product could not have made is refused as it would be there.
namespace {
size_t g_largestAllocation = 0;
const size_t kRefusedAllocation = size_t(256) << 20;
}  // namespace

void* operator new(size_t size)
{
    g_largestAllocation = std::max(g_largestAllocation, size);
    void* block = size <= kRefusedAllocation ? std::malloc(size != 0 ? size : 1) : nullptr;
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

// The pair is malloc and free, which the compiler cannot see through these operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, size_t) noexcept
{
    std::free(block);
}

namespace {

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
    size_t moviAt = 0;   // the 'movi' list's type, where the index's offsets count from
};

BuiltAvi Build(const std::vector<std::pair<const char*, uint32_t>>& chunks, const std::vector<size_t>& indexOrder,
               bool withIndex = true)
{
    BuiltAvi avi;
    std::string movi;
    uint32_t offset = 4;
    for (const auto& chunk : chunks) {
        avi.chunks.push_back(Entry{chunk.first, offset, chunk.second});
        std::string data = RiffChunk(chunk.first, std::string(chunk.second, char(offset)));
        movi += data;
        offset += uint32_t(data.size());
    }
    std::string index;
    for (size_t i : indexOrder) {
        index += avi.chunks[i].id;
        PutLE32(index, 0x10);
        PutLE32(index, avi.chunks[i].offset);
        PutLE32(index, avi.chunks[i].size);
    }
    std::string body = "AVI " + RiffList("hdrl", RiffChunk("avih", std::string(56, '\0'))) + RiffChunk("JUNK", "pad");
    avi.moviAt = 8 + body.size() + 8;
    body += RiffList("movi", movi);
    avi.indexAt = 4 + body.size() + 8;
    if (withIndex)
        body += RiffChunk("idx1", index);
    avi.bytes = "RIFF";
    PutLE32(avi.bytes, uint32_t(body.size()));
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

// As AVISaveV leaves an interleaved file: the sound's preroll first in the
// list, the index with every picture before the first sound, every picture a
// key frame ('##db', flagged).
TEST_F(AviIndexOrderTest, AnIndexByStreamIsPutInFileOrderWithTheKeyFramesGiven)
{
    const std::vector<std::pair<const char*, uint32_t>> chunks = {
        {"01wb", 1600}, {"01wb", 1600}, {"00db", 59}, {"01wb", 1600}, {"00db", 41},
        {"01wb", 1599}, {"00dc", 0},    {"00db", 60},
    };
    BuiltAvi avi = Build(chunks, {2, 4, 6, 7, 0, 1, 3, 5});
    // The second and third pictures are no key frames; the fourth is past the
    // list and stays as it is, as the sound does.
    const char* expectedIds[] = {"01wb", "01wb", "00db", "01wb", "00dc", "01wb", "00dc", "00db"};
    const uint32_t expectedFlags[] = {0x10, 0x10, 0x10, 0x10, 0, 0x10, 0, 0x10};
    std::string expected = avi.bytes;
    for (size_t i = 0; i < chunks.size(); ++i) {
        const size_t at = avi.indexAt + i * 16;
        expected.replace(at, 4, expectedIds[i]);
        const uint32_t flags = expectedFlags[i];
        expected.replace(at + 4, 4, reinterpret_cast<const char*>(&flags), 4);
        expected.replace(at + 8, 4, reinterpret_cast<const char*>(&avi.chunks[i].offset), 4);
        expected.replace(at + 12, 4, reinterpret_cast<const char*>(&avi.chunks[i].size), 4);
        expected.replace(avi.moviAt + avi.chunks[i].offset, 4, expectedIds[i]);
    }
    std::string path = Write(avi.bytes);

    ASSERT_EQ(AviIndexRewrite::Rewritten, RewriteAviIndex(path, {true, false, false}));
    std::string after = testsupport::ReadBytes(m_path);
    ASSERT_EQ(expected.size(), after.size());
    for (size_t at = 0; at < after.size(); ++at)
        ASSERT_EQ(expected[at], after[at]) << "at byte " << at;
    // Once mended, mending again changes nothing.
    ASSERT_EQ(AviIndexRewrite::Rewritten, RewriteAviIndex(path, {true, false, false}));
    EXPECT_TRUE(after == testsupport::ReadBytes(m_path));
}

TEST_F(AviIndexOrderTest, FilesItCannotMendAreLeftAsTheyAre)
{
    const std::vector<std::pair<const char*, uint32_t>> chunks = {{"01wb", 10}, {"00dc", 20}};
    BuiltAvi noIndex = Build(chunks, {}, false);
    BuiltAvi cut = Build(chunks, {1, 0});
    cut.bytes.resize(cut.bytes.size() - 10);  // the index runs past the file's end
    std::string riffPastEnd = cut.bytes;
    BuiltAvi elsewhere = Build({{"01wb", 10}, {"00db", 20}}, {1, 0});
    elsewhere.bytes.replace(elsewhere.moviAt + elsewhere.chunks[1].offset, 4, "01wb");  // no picture there
    // 41 bytes whose RIFF list and index claim about 4 GB each.
    const std::string claims4GB =
        std::string("RIFF\xF0\xFF\xFF\xFF" "AVI " "idx1\xF0\xFF\xFF\xFF", 20) + std::string(21, '\x10');
    // Cut before its index, and inside its 'movi' list: the RIFF list claims
    // more than the file holds.
    BuiltAvi cutBeforeIndex = Build(chunks, {1, 0});
    cutBeforeIndex.bytes.resize(cutBeforeIndex.indexAt - 8);
    BuiltAvi cutInsideMovi = Build(chunks, {1, 0});
    cutInsideMovi.bytes.resize(cutInsideMovi.moviAt + cutInsideMovi.chunks[1].offset + 4);
    // The RIFF list fits the file, but the 'movi' list inside it claims more.
    BuiltAvi moviPastList = Build(chunks, {1, 0});
    SetLE32(moviPastList.bytes, moviPastList.moviAt - 4, 1u << 20);
    // A true RIFF length around an index that claims 100 MB.
    BuiltAvi claims100MB = Build(chunks, {1, 0});
    SetLE32(claims100MB.bytes, claims100MB.indexAt - 4, 100u << 20);
    struct Case
    {
        const char* what;
        std::string bytes;
        AviIndexRewrite result;
    } cases[] = {
        {"no index", noIndex.bytes, AviIndexRewrite::NoIndex},
        {"a WAV file", std::string("RIFF\x04\0\0\0WAVE", 12), AviIndexRewrite::Unreadable},
        {"an index past the end", riffPastEnd, AviIndexRewrite::Unreadable},
        {"a file cut before its index", cutBeforeIndex.bytes, AviIndexRewrite::Unreadable},
        {"a file cut inside its 'movi' list", cutInsideMovi.bytes, AviIndexRewrite::Unreadable},
        {"a 'movi' list past the RIFF list", moviPastList.bytes, AviIndexRewrite::Unreadable},
        {"an empty file", "", AviIndexRewrite::Unreadable},
        {"a picture to tag that is not at its offset", elsewhere.bytes, AviIndexRewrite::Unreadable},
        {"an index and RIFF list claiming 4 GB in 41 bytes", claims4GB, AviIndexRewrite::Unreadable},
        {"an index claiming 100 MB", claims100MB.bytes, AviIndexRewrite::Unreadable},
        {"a RIFF list of 1 byte", std::string("RIFF\x01\0\0\0AVI abc", 15), AviIndexRewrite::Unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = Write(c.bytes);
        g_largestAllocation = 0;
        EXPECT_EQ(c.result, RewriteAviIndex(path, {false}));
        EXPECT_LT(g_largestAllocation, size_t(1) << 20);  // each file is a few bytes
        EXPECT_TRUE(c.bytes == testsupport::ReadBytes(m_path));
    }
    EXPECT_EQ(AviIndexRewrite::Unreadable,
              RewriteAviIndex(std::string(m_path.begin(), m_path.end()) + ".none", {false}));
}

}  // namespace
