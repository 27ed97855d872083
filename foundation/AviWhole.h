// Whether an AVI file as it lies on disk is whole: what a recorder that
// wrote it through a library which keeps write failures to itself (AVIFile,
// the capture graph's file writer) checks before it calls the recording
// saved. A disk that fills cuts the file behind its RIFF size, or leaves it
// empty, and the index that is written last is missing.
//
// Whole: one RIFF 'AVI ' at the file's start (and any 'AVIX' extensions
// right behind it) that the file holds to its stated end, the first with its
// 'hdrl' and 'movi' lists and, unless extensions follow, its 'idx1' index;
// every chunk inside its RIFF. Bytes behind the last RIFF, which readers
// skip, do not matter.
//
// The rule is pure C++; IsWholeAviFile reads the file through Windows.
#pragma once

#include <cstdint>
#include <functional>

namespace aviwhole {

// Reads bytes at an offset of the file; false when they are not all there.
using ReadAt = std::function<bool(uint64_t offset, void* into, uint32_t bytes)>;

bool IsWholeAvi(uint64_t fileSize, const ReadAt& read);

// The file at path, read through Windows; false when it cannot be opened.
bool IsWholeAviFile(const wchar_t* path);

}  // namespace aviwhole
