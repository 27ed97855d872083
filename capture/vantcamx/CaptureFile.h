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

// What the stop makes of a capture's file.
enum class CaptureFileVerdict
{
    Keep,        // written whole, with a picture
    NoPicture,   // headers alone, or whole without a picture: removed, as nothing was captured
    NotWritten,  // empty, without its headers, or cut behind its RIFF size (a full disk): removed, a failure
};

// The multiplexer writes the file's headers and index at the stop, and the
// file writer's failed writes reach no caller of the graph: a disk that
// filled is seen in the file alone (see foundation/AviWhole.h). A capture
// stopped before its first picture leaves headers whose list sizes do not
// add up; that is no lost write.
CaptureFileVerdict JudgeCaptureFile(uint64_t fileLength, const CaptureFileReader& read);
