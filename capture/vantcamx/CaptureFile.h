// What a capture left in its AVI file, read before the file is kept: the
// multiplexer writes its headers and index last, so a capture stopped before
// its first picture leaves a file of headers that no player opens. Pure
// core: no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Reads length bytes at offset into out; false when they cannot be read.
typedef std::function<bool(uint64_t offset, uint8_t* out, size_t length)> CaptureFileReader;

// False only when the file of fileLength bytes holds no picture for certain:
// it is empty, or a RIFF 'AVI ' list whose 'movi' list (or a 'rec ' list in
// it) holds no video data chunk ('##dc', '##db') with bytes, or that has no
// 'movi' list at all. The sizes of the lists are the multiplexer's claims,
// written last: the search goes to the file's end. A file it cannot read to
// the end (a chunk cut off, another kind of file, more chunks than a capture
// writes before its first picture) may hold one: true, and it is kept.
bool AviHoldsPicture(uint64_t fileLength, const CaptureFileReader& read);
