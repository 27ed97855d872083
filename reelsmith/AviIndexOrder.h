// Mends the index (idx1) of a file that AVIFile's AVISaveV joined.
//
// AVISaveV starts an interleaved file's 'movi' list with the sound that leads
// the pictures, but AVIFile indexes the file stream by stream, every picture
// first. Readers take the first index entry for the list's first chunk to
// tell whether offsets count from the file or from the list, so they read
// every picture from the wrong place: the index in file order names the
// list's first chunk first. AVISaveV also writes every picture it copies as a
// key frame (flagged so in the index, its chunk tagged '##db', which readers
// trust as a key frame), so a reader that seeks decodes a picture that depends
// on others alone: the source's key frames are put back, the other pictures
// tagged '##dc'. No Windows header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Orders the 16-byte entries of an index body by their chunk offsets; entries
// of one offset keep their order. A trailing partial entry stays where it is.
void SortAviIndexEntries(std::vector<uint8_t>& body);

// Makes the pictures of stream 00 ('00db', '00dc' entries, counted in index
// order) key frames ('00db', flagged) or not ('00dc', not flagged) as
// keyFrames says; pictures past its end and every other entry stay as they are.
void MarkAviKeyFrames(std::vector<uint8_t>& body, const std::vector<bool>& keyFrames);

enum class AviIndexRewrite
{
    Rewritten,   // the index is in file order with the key frames given
    NoIndex,     // the file's whole RIFF list has no idx1 chunk: nothing to mend
    Unreadable,  // not an AVI file that can be read and written in place, or one
                 // cut short (its RIFF list, or a chunk in it, runs past the end)
};

// Rewrites the index of the AVI file at path (an ANSI path) in place: in file
// order, with the first video stream's key frames as keyFrames says, the
// pictures' chunks tagged to match. Unreadable also when an entry whose tag
// changes does not name the chunk at its offset from the 'movi' list (then
// nothing is written).
AviIndexRewrite RewriteAviIndex(const std::string& path, const std::vector<bool>& keyFrames);
