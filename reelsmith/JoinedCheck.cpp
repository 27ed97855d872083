/*
 * Compares what a walk of a joined AVI found with what went into the join, and picks the sound of
 * a video input that a join can take along. CheckJoinedAvi goes from the walk's own result to the
 * number and types of the streams, then the pictures, then each sound, and returns the first fault
 * it meets, so later steps lean on earlier ones. OwnSoundToCarry looks at an input's streams
 * instead, and like the check wants sound counted in its format's blocks. Nothing is kept between
 * calls.
 */
#include "reelsmith/JoinedCheck.h"

#include <cstring>

#include "reelsmith/WavRiffWalk.h"

namespace {

// Formats are the same when their bytes are, past the shorter one's end only
// zero bytes (the library writes a sound format's count of extra bytes, 0).
bool SameFormat(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    const std::vector<uint8_t>& shorter = a.size() <= b.size() ? a : b;
    const std::vector<uint8_t>& longer = a.size() <= b.size() ? b : a;
    // data() of an empty vector may be null, which memcmp must not be given even for 0 bytes.
    if (!shorter.empty() && std::memcmp(shorter.data(), longer.data(), shorter.size()) != 0)
        return false;
    for (size_t i = shorter.size(); i < longer.size(); ++i) {
        if (longer[i] != 0)
            return false;
    }
    return true;
}

}  // namespace

JoinedFault CheckJoinedAvi(AviSegmentFault walk, const AviSegmentFacts& joined, const JoinedInputs& inputs)
{
    if (walk != AviSegmentFault::None)
        return JoinedFault::NotWhole;
    // The count is tested first, so streams[0] exists when its type is read, and streams[n + 1]
    // does for every sound below.
    if (joined.streams.size() != 1 + inputs.sounds.size() || joined.streams[0].type != FourCc("vids"))
        return JoinedFault::StreamsChanged;
    for (size_t n = 1; n < joined.streams.size(); ++n) {
        if (joined.streams[n].type != FourCc("auds"))
            return JoinedFault::StreamsChanged;
    }
    const AviStreamFacts& pictures = joined.streams[0];
    if (pictures.format.empty() || !SameFormat(pictures.format, inputs.videoFormat))
        return JoinedFault::VideoFormatChanged;
    if (pictures.length != inputs.frames || pictures.indexEntries != inputs.frames || pictures.sampleSize != 0 ||
        pictures.start != 0 || pictures.firstData != inputs.firstPicture ||
        pictures.lastData != inputs.lastPicture)
        return JoinedFault::FramesChanged;
    // Equal first and last bytes are not enough: JPEG bytes in both the input and the join still
    // fail here under an H264 format.
    const PictureCheck decoded = CheckPictureStream(pictures);
    if (decoded != PictureCheck::Playable && decoded != PictureCheck::DecoderDecides)
        return JoinedFault::FramesChanged;

    for (size_t n = 0; n < inputs.sounds.size(); ++n) {
        const JoinedSound& sound = inputs.sounds[n];
        const AviStreamFacts& samples = joined.streams[n + 1];
        SoundFormatFields was, is;
        // SameFormat lets zero bytes at the end go missing, so both formats must be readable too:
        // 16 bytes of PCM ending in 0 match their own first 15.
        if (!ReadSoundFormat(sound.format.data(), sound.format.size(), was) ||
            !ReadSoundFormat(samples.format.data(), samples.format.size(), is) ||
            !SameFormat(samples.format, sound.format))
            return JoinedFault::SoundFormatChanged;
        // The index gives every block joined; the stream's header is no count
        // of them (Wine's library counts the chunks it wrote there).
        if (samples.sampleSize != was.blockAlign || samples.indexedBytes != uint64_t(sound.blocks) * was.blockAlign)
            return JoinedFault::SoundChanged;
    }
    return JoinedFault::None;
}

int OwnSoundToCarry(const AviSegmentFacts& segment, bool& everyStreamCarried)
{
    int carried = -1;
    bool picturesSeen = false;
    everyStreamCarried = true;
    for (size_t n = 0; n < segment.streams.size(); ++n) {
        const AviStreamFacts& stream = segment.streams[n];
        if (stream.type == FourCc("vids") && !picturesSeen) {
            picturesSeen = true;
            continue;
        }
        if (stream.indexedBytes == 0)
            continue;
        SoundFormatFields fields;
        if (carried < 0 && stream.type == FourCc("auds") &&
            ReadSoundFormat(stream.format.data(), stream.format.size(), fields) && SoundFormatIsPlayable(fields) &&
            stream.sampleSize == fields.blockAlign) {
            carried = int(n);
            continue;
        }
        // Reached only by a stream with data that is not carried, a second playable sound
        // included; carried keeps its value.
        everyStreamCarried = false;
    }
    return carried;
}
