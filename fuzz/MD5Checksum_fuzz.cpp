// The MD5 digest of any bytes, whole and fed in pieces the input chooses,
// against the system's crypto library.
#include "foundation/MD5Checksum.h"

#include "fuzz/FuzzSupport.h"

#include <openssl/evp.h>

#include <string.h>

#include <string>

namespace {

std::string ModelDigest(const uint8_t* data, size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    FUZZ_CHECK(EVP_Digest(data, size, digest, &length, EVP_md5(), nullptr) == 1);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 15];
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes = Exact(data, size);
    std::string expected = ModelDigest(bytes.data(), bytes.size());
    FUZZ_CHECK(expected == CMD5Checksum::GetMD5OfBuffer(bytes.data(), unsigned(bytes.size())));

    FuzzedDataProvider choices(data, size);
    CMD5Checksum md5;
    size_t at = 0;
    for (size_t piece : PieceLengths(choices, bytes.size(), 130)) {
        std::vector<uint8_t> block(bytes.begin() + at, bytes.begin() + at + piece);
        md5.Update(block.data(), unsigned(block.size()));
        at += piece;
    }
    FUZZ_CHECK(expected == md5.Final());
    // Final leaves the object ready for the next digest.
    md5.Update(bytes.data(), unsigned(bytes.size()));
    FUZZ_CHECK(expected == md5.Final());
    return 0;
}
