// Puts an AVI file's index (idx1) in the order of the chunks it lists.
//
// AVIFile writes the index stream by stream, every picture before the first
// sound, while an interleaved file (the joined recording) begins its 'movi'
// list with sound. Readers take the first index entry for the list's first
// chunk to tell whether offsets count from the file or from the list, so they
// read every picture from the wrong place. The index in file order names the
// list's first chunk first. No Windows header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Orders the 16-byte entries of an index body by their chunk offsets; entries
// of one offset keep their order. A trailing partial entry stays where it is.
void SortAviIndexEntries(std::vector<uint8_t>& body);

enum class AviIndexOrder
{
    Ordered,     // the index is in file order now
    NoIndex,     // the file has no idx1 chunk: nothing to order
    Unreadable,  // not an AVI file that can be read and written in place
};

// Rewrites the index of the AVI file at path (an ANSI path) in place.
AviIndexOrder PutAviIndexInFileOrder(const std::string& path);
