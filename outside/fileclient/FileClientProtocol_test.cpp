// The file server's protocol core: the upload header read back however the
// bytes arrive, lengths the server refuses, and which folder and file names
// are one plain path element.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "outside/fileclient/FileProtocol.h"

namespace {

using fileproto::UploadHeaderReader;

TEST(FileClientProtocol, HeaderReadsBackInAnySplit)
{
    struct Case
    {
        std::string folder;
        std::string name;
        uint64_t size;
    };
    const Case cases[] = {
        {"inbox", "record.avi", 300000},
        {"", "root.bin", 0},                                  // empty folder: the root
        {"\xEB\x85\xB9\xED\x99\x94", "a.avi", 0x123456789AULL},  // UTF-8 folder, size above 32 bits
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = fileproto::EncodeUploadHeader(c.folder, c.name, c.size);
        ASSERT_EQ(4 + c.folder.size() + 4 + c.name.size() + 8, bytes.size());
        // Whole, byte by byte, and with the data's first bytes behind it.
        for (size_t step : {bytes.size(), size_t(1), size_t(3)}) {
            UploadHeaderReader reader;
            size_t at = 0;
            while (at < bytes.size() && reader.GetState() == UploadHeaderReader::State::Reading) {
                size_t part = std::min(step, bytes.size() - at);
                at += reader.Feed(bytes.data() + at, part);
            }
            ASSERT_EQ(UploadHeaderReader::State::Done, reader.GetState()) << c.name << " step " << step;
            EXPECT_EQ(c.folder, reader.Header().folder);
            EXPECT_EQ(c.name, reader.Header().name);
            EXPECT_EQ(c.size, reader.Header().size);
        }
        std::vector<uint8_t> withData = bytes;
        withData.insert(withData.end(), {1, 2, 3});
        UploadHeaderReader reader;
        EXPECT_EQ(bytes.size(), reader.Feed(withData.data(), withData.size())) << "took data bytes";
    }
}

TEST(FileClientProtocol, AnOverlongFieldIsInvalid)
{
    for (bool inName : {false, true}) {
        std::vector<uint8_t> bytes;
        if (inName)
            fileproto::PutU32(bytes, 0);
        fileproto::PutU32(bytes, fileproto::kMaxElement + 1);
        UploadHeaderReader reader;
        reader.Feed(bytes.data(), bytes.size());
        EXPECT_EQ(UploadHeaderReader::State::Invalid, reader.GetState()) << (inName ? "name" : "folder");
    }
}

TEST(FileClientProtocol, OnlyPlainPathElementsPass)
{
    struct Case
    {
        const char* text;
        bool plain;
    };
    const Case cases[] = {
        {"inbox", true},
        {"record 1.avi", true},
        {"\xEB\x85\xB9\xED\x99\x94.avi", true},
        {"", false},
        {".", false},
        {"..", false},
        {"...", false},           // Windows drops trailing dots: the parent again
        {"a/b", false},
        {"..\\up", false},
        {"C:", false},
        {"name.", false},
        {"name ", false},
        {"a*b", false},
        {"tab\there", false},
        {"CON", false},
        {"nul.txt", false},
        {"com7", false},
        {"COM0", true},           // not a device
        {"console", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.plain, fileproto::IsPlainPathElement(c.text)) << "'" << c.text << "'";
}

}  // namespace
