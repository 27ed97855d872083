#include "reelsmith/AviMerge.h"

#include <windows.h>
#include <vfw.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "classlib/File.h"
#include "classlib/Handle.h"
#include "classlib/String.h"
#include "foundation/FilePlacement.h"
#include "reelsmith/AviIndexOrder.h"
#include "reelsmith/AviRiffWalk.h"
#include "reelsmith/JoinedCheck.h"
#include "reelsmith/ReelsmithTexts.h"
#include "reelsmith/SystemDecoder.h"
#include "reelsmith/WavRiffWalk.h"

namespace {

SavedFileHook g_savedFileHook = nullptr;
TemporaryNameNumber g_temporaryNameNumber = nullptr;

// A temporary file takes the first free name of this many after the tick count's.
const DWORD kNameTries = 1000;

// AVISaveV's progress callback has no context: the save's own progress is
// reached through the thread that runs it.
thread_local const MergeProgress* t_progress = nullptr;

BOOL CALLBACK SaveProgressCallback(int percent)
{
    if (t_progress != nullptr && *t_progress && !(*t_progress)(percent))
        return TRUE;  // AVISaveV answers AVIERR_USERABORT
    return FALSE;
}

// The streams a merge holds, released on every way out.
struct MergeStreams
{
    PAVIFILE videoFile = nullptr;
    PAVISTREAM videoSource = nullptr;
    PAVISTREAM video = nullptr;
    PAVISTREAM audioSource = nullptr;
    PAVISTREAM audio = nullptr;
    PAVISTREAM ownSoundSource = nullptr;
    PAVISTREAM ownSound = nullptr;

    ~MergeStreams()
    {
        for (PAVISTREAM stream : {videoSource, video, audioSource, audio, ownSoundSource, ownSound}) {
            if (stream != nullptr)
                AVIStreamRelease(stream);
        }
        if (videoFile != nullptr)
            AVIFileRelease(videoFile);
    }
};

struct AviLibrary
{
    AviLibrary() { AVIFileInit(); }
    ~AviLibrary() { AVIFileExit(); }
};

// Paths and commands come in the starter's ANSI code page.
CStringW Wide(const std::string& path)
{
    return CStringW::FromCodePage(path.data(), int(path.size()), CP_ACP);
}

// What tells one file from another: its volume and number there, and its
// size and times (Wine gives every tmpfs volume the serial 0, and numbers
// from 2 up on each).
struct FileIdentity
{
    BY_HANDLE_FILE_INFORMATION info = {};

    bool operator==(const FileIdentity& other) const
    {
        const BY_HANDLE_FILE_INFORMATION& a = info;
        const BY_HANDLE_FILE_INFORMATION& b = other.info;
        return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
               a.nFileIndexLow == b.nFileIndexLow && a.nFileSizeHigh == b.nFileSizeHigh &&
               a.nFileSizeLow == b.nFileSizeLow && CompareFileTime(&a.ftCreationTime, &b.ftCreationTime) == 0 &&
               CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime) == 0;
    }
};

bool IdentityOf(const CStringW& path, FileIdentity& identity)
{
    CHandle file(CreateFileW(path.GetString(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file.IsValid() && GetFileInformationByHandle(file, &identity.info);
}

std::wstring FullPath(const CStringW& path)
{
    const DWORD needed = GetFullPathNameW(path.GetString(), 0, nullptr, nullptr);
    std::vector<wchar_t> full(needed + 1);
    const DWORD length = needed != 0 ? GetFullPathNameW(path.GetString(), needed, full.data(), nullptr) : 0;
    return length != 0 && length < needed ? std::wstring(full.data(), length) : std::wstring(path.GetString());
}

// Whether two paths name one file: the files themselves when both can be
// opened, else their full paths as the system compares names (a path that
// names no file yet still names the place an input would take).
bool SameFile(const std::string& a, const std::string& b)
{
    FileIdentity first, second;
    if (IdentityOf(Wide(a), first) && IdentityOf(Wide(b), second))
        return first == second;
    const std::wstring fullA = FullPath(Wide(a)), fullB = FullPath(Wide(b));
    return CompareStringOrdinal(fullA.c_str(), int(fullA.size()), fullB.c_str(), int(fullB.size()), TRUE) ==
           CSTR_EQUAL;
}

// Creates a file of a new name, "<number>.<extension>", in the folder of
// sibling (its path up to the last separator): a name that is taken is never
// reused, so nothing there is replaced. path gets the name; false (the
// system's error in error) when none could be created.
bool CreateNewFileBeside(const std::string& sibling, const char* extension, std::string& path, DWORD& error)
{
    const size_t separator = sibling.find_last_of("\\/:");
    const std::string folder = separator == std::string::npos ? std::string() : sibling.substr(0, separator + 1);
    const DWORD first = g_temporaryNameNumber != nullptr ? g_temporaryNameNumber() : GetTickCount();
    for (DWORD n = 0; n < kNameTries; ++n) {
        path = folder + std::to_string(first + n) + "." + extension;
        CHandle file(CreateFileW(Wide(path).GetString(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.IsValid())
            return true;
        error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

// The segment read through a window of its bytes: the walk asks for a few
// bytes at a time, mostly one after the other.
class SegmentReader
{
public:
    explicit SegmentReader(CFile& file) : m_file(file), m_window(kWindowBytes) {}

    bool Read(uint64_t offset, uint8_t* out, size_t length)
    {
        try {
            if (length > m_window.size())
                return ReadAt(offset, out, length) == length;
            if (offset < m_windowAt || offset - m_windowAt + length > m_windowBytes) {
                m_windowAt = offset;
                m_windowBytes = ReadAt(offset, m_window.data(), m_window.size());
                if (length > m_windowBytes)
                    return false;
            }
            std::memcpy(out, &m_window[size_t(offset - m_windowAt)], length);
            return true;
        } catch (const CFileException&) {
            return false;
        }
    }

private:
    static const size_t kWindowBytes = 64 * 1024;

    size_t ReadAt(uint64_t offset, uint8_t* out, size_t length)
    {
        m_file.Seek(LONGLONG(offset), CFile::begin);
        size_t done = 0;
        while (done < length) {
            const unsigned got = m_file.Read(out + done, unsigned(length - done));
            if (got == 0)
                break;
            done += got;
        }
        return done;
    }

    CFile& m_file;
    std::vector<uint8_t> m_window;
    uint64_t m_windowAt = 0;
    size_t m_windowBytes = 0;
};

// A file's bytes through a reader of its own, for the walks; false when it
// cannot be opened.
template <class Walk>
bool WalkFile(const std::string& path, Walk walk)
{
    CFile file;
    if (!file.Open(CStringW::FromCodePage(path.data(), int(path.size()), CP_ACP).GetString(),
                   CFile::modeRead | CFile::shareDenyNone))
        return false;
    SegmentReader reader(file);
    walk(file.GetLength(), [&reader](uint64_t at, uint8_t* out, size_t n) { return reader.Read(at, out, n); });
    return true;
}

// Whether the AVIFile library may be given the video input: an AVI file's
// chunks and index lie inside it, and its pictures are frames from the
// first, of a format players decode, in the coding and size the format
// names (its walk goes to facts, its picture stream to video); a file that
// goes on past its
// first form, or has a second picture stream, would be joined cut short
// (reason tells why, where the fault does not). A file that cannot be
// opened, is no AVI file or has no picture stream is left to the library,
// which reports it as it finds it.
bool SegmentIsWhole(const std::string& path, AviSegmentFacts& facts, AviStreamFacts& video, int& reason)
{
    AviSegmentFault fault = AviSegmentFault::NotAvi;
    WalkFile(path, [&](uint64_t length, const RiffReader& read) { fault = CheckAviSegment(length, read, &facts); });
    if (fault == AviSegmentFault::NotAvi)
        return true;
    if (fault == AviSegmentFault::MoreAfterForm)
        reason = MergeFailure::VideoNotOnePart;
    if (fault != AviSegmentFault::None)
        return false;
    const AviStreamFacts* pictures = FirstStreamOf(facts, FourCc("vids"));
    if (pictures == nullptr)
        return true;
    // The library gives the first picture stream alone.
    if (std::count_if(facts.streams.begin(), facts.streams.end(),
                      [](const AviStreamFacts& stream) { return stream.type == FourCc("vids"); }) > 1) {
        reason = MergeFailure::VideoNotOnePart;
        return false;
    }
    video = *pictures;
    switch (CheckPictureStream(video)) {
    case PictureCheck::Playable:
    case PictureCheck::DecoderDecides:
        return true;
    case PictureCheck::NotOfFormat:
        reason = MergeFailure::PicturesNotOfFormat;
        return false;
    default:
        return false;
    }
}

// Whether the picture of bytes bytes at offset at in the file passes the
// test; false when it cannot be read.
bool PicturePasses(const std::string& path, uint64_t at, uint32_t bytes,
                   const std::function<bool(const std::vector<uint8_t>& picture)>& test)
{
    if (bytes == 0)
        return false;
    bool passes = false;
    WalkFile(path, [&](uint64_t, const RiffReader& read) {
        std::vector<uint8_t> picture;
        try {
            picture.resize(bytes);
        } catch (const std::bad_alloc&) {
            return;
        }
        passes = read(at, picture.data(), picture.size()) && test(picture);
    });
    return passes;
}

// Whether the first picture of a stream whose code has nothing in its data
// to tell it by, and the last when asked, pass the test. A stream without
// pictures has nothing to test.
bool FirstAndLastPicturesPass(const std::string& path, const AviStreamFacts& pictures, bool last,
                              const std::function<bool(const std::vector<uint8_t>& picture)>& test)
{
    if (CheckPictureStream(pictures) != PictureCheck::DecoderDecides || pictures.largestData == 0)
        return true;
    return PicturePasses(path, pictures.firstDataAt, pictures.firstDataBytes, test) &&
           (!last || PicturePasses(path, pictures.lastDataAt, pictures.lastDataBytes, test));
}

// Whether run-length coded pictures fit their format (RunLengthPictureFits):
// the system's decoder trusts their codes, and Wine's divides by zero on a
// 4-bit picture, so they never reach it. Other codes pass.
bool RunLengthPicturesFit(const std::string& path, const AviStreamFacts& pictures, bool last)
{
    const std::vector<uint8_t>& format = pictures.format;
    if (!IsRunLengthFormat(format.data(), format.size()))
        return true;
    return FirstAndLastPicturesPass(path, pictures, last, [&format](const std::vector<uint8_t>& picture) {
        return RunLengthPictureFits(format.data(), format.size(), picture);
    });
}

// Whether the system's decoder decodes the pictures of a stream whose code
// has nothing in its data to tell it by, other than run-length coding.
bool PicturesDecode(const std::string& path, const AviStreamFacts& pictures, bool last)
{
    const std::vector<uint8_t>& format = pictures.format;
    if (IsRunLengthFormat(format.data(), format.size()))
        return true;
    return FirstAndLastPicturesPass(path, pictures, last, [&format](const std::vector<uint8_t>& picture) {
        return PictureDecodesOnSystem(format, picture);
    });
}

// Whether the sound input can be joined whole: a WAV file whose chunks lie
// inside it, with a format players decode, whose samples, counted by its
// header or running on to its end, are one run (what was found goes to
// sound; reason tells why not, where the step does not). The library also
// takes other kinds of file by the name's extension, and trusts what their
// headers say: only a file that cannot be opened is left to it, which
// reports it.
bool SoundIsWhole(const std::string& path, WavFacts& sound, int& reason)
{
    WavSegmentFault fault = WavSegmentFault::None;
    if (!WalkFile(path, [&](uint64_t length, const RiffReader& read) { fault = CheckWavSegment(length, read, &sound); }))
        return true;
    if (fault == WavSegmentFault::LengthUnknown)
        reason = MergeFailure::SoundLengthUnknown;
    return fault == WavSegmentFault::None;
}

// A WAV file the join writes in the output's folder, where the library reads
// a sound whole that it would not read as its input holds it; deleted with
// this object.
class SoundCopy
{
public:
    SoundCopy() = default;
    SoundCopy(const SoundCopy&) = delete;
    SoundCopy& operator=(const SoundCopy&) = delete;
    ~SoundCopy()
    {
        if (!m_path.empty())
            DeleteFileW(Wide(m_path).GetString());
    }

    // The pieces of a sound: calls piece with where each lies in the source
    // and its bytes, in order; false when one could not be given.
    typedef std::function<bool(const std::function<bool(uint64_t at, uint32_t bytes)>& piece)> Pieces;

    // Writes a WAV file of the format and bytes bytes of sound, the pieces of
    // source, under a new name beside sibling; false when it cannot be
    // written whole.
    bool Write(const std::string& sibling, const std::vector<uint8_t>& format, const std::string& source,
               uint64_t bytes, const Pieces& pieces)
    {
        DWORD error = 0;
        std::string path;
        if (bytes > 0xFFFFFFFFu - 64 - format.size() || !CreateNewFileBeside(sibling, "wav", path, error))
            return false;
        m_path = path;
        CFile in, out;
        if (!in.Open(Wide(source).GetString(), CFile::modeRead | CFile::shareDenyNone) ||
            !out.Open(Wide(m_path).GetString(), CFile::modeWrite | CFile::modeCreate | CFile::shareExclusive))
            return false;
        const uint32_t formatBytes = uint32_t(format.size());
        const uint32_t pads = (formatBytes & 1) + uint32_t(bytes & 1);
        std::string header = "RIFF";
        PutLE32(header, uint32_t(4 + 8 + formatBytes + 8 + bytes + pads));
        header += "WAVEfmt ";
        PutLE32(header, formatBytes);
        header.append(format.begin(), format.end());
        if (formatBytes & 1)
            header += '\0';
        header += "data";
        PutLE32(header, uint32_t(bytes));
        std::vector<uint8_t> block(kCopyBytes);
        uint64_t copied = 0;
        try {
            out.Write(header.data(), unsigned(header.size()));
            const bool whole = pieces([&](uint64_t at, uint32_t size) {
                in.Seek(LONGLONG(at), CFile::begin);
                for (uint32_t done = 0; done < size;) {
                    const unsigned n = unsigned(std::min<uint64_t>(size - done, block.size()));
                    if (in.Read(block.data(), n) != n)
                        return false;
                    out.Write(block.data(), n);
                    done += n;
                }
                copied += size;
                return true;
            });
            if (!whole || copied != bytes)
                return false;
            if (bytes & 1)
                out.Write("", 1);
            out.Close();
        } catch (const CFileException&) {
            return false;
        }
        return true;
    }

    const std::string& Path() const { return m_path; }

private:
    static const size_t kCopyBytes = 64 * 1024;

    static void PutLE32(std::string& out, uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            out += char((value >> shift) & 0xFF);
    }

    std::string m_path;
};

// The whole blocks of a sound of the format in bytes bytes; 0 for a format
// that cannot be read.
uint32_t WholeBlocks(const std::vector<uint8_t>& format, uint64_t bytes)
{
    SoundFormatFields fields;
    if (!ReadSoundFormat(format.data(), format.size(), fields) || fields.blockAlign == 0)
        return 0;
    return uint32_t(std::min<uint64_t>(bytes / fields.blockAlign, 0xFFFFFFFFu));
}

// Opens the sound of path as an editable stream: source and copy as the
// library gives them; the step that failed and its result otherwise.
HRESULT OpenSound(const std::string& path, PAVISTREAM& source, PAVISTREAM& copy, int& step)
{
    step = MergeFailure::OpenAudio;
    HRESULT hr = AVIStreamOpenFromFileA(&source, path.c_str(), streamtypeAUDIO, 0, OF_READ | OF_SHARE_DENY_NONE,
                                        nullptr);
    if (FAILED(hr))
        return hr;
    step = MergeFailure::CopyAudio;
    hr = CreateEditableStream(&copy, source);
    AVIStreamRelease(source), source = nullptr;
    return hr;
}

// Whether the joined file holds what was joined, whole (JoinedCheck.h); its
// walk goes to joined.
bool JoinedIsWhole(const std::string& path, const JoinedInputs& inputs, AviSegmentFacts& joined)
{
    JoinedFault fault = JoinedFault::NotWhole;
    WalkFile(path, [&](uint64_t length, const RiffReader& read) {
        const AviSegmentFault walk = CheckAviSegment(length, read, &joined);
        fault = CheckJoinedAvi(walk, joined, inputs);
    });
    return fault == JoinedFault::None;
}

bool Fail(MergeFailure& failure, int step, HRESULT code = S_OK, int reason = MergeFailure::NoReason)
{
    failure.step = step;
    failure.code = code;
    failure.reason = reason;
    return false;
}

}  // namespace

SavedFileHook SetSavedFileHook(SavedFileHook hook)
{
    SavedFileHook previous = g_savedFileHook;
    g_savedFileHook = hook;
    return previous;
}

TemporaryNameNumber SetTemporaryNameNumber(TemporaryNameNumber number)
{
    TemporaryNameNumber previous = g_temporaryNameNumber;
    g_temporaryNameNumber = number;
    return previous;
}

char MergeFailureLetter(const MergeFailure& failure)
{
    switch (failure.step) {
    case MergeFailure::OpenVideo: return 'A';
    case MergeFailure::VideoStream: return 'B';
    case MergeFailure::CopyVideo: return 'C';
    case MergeFailure::OpenAudio: return 'D';
    case MergeFailure::CopyAudio: return 'E';
    case MergeFailure::NotVideo: return 'F';
    case MergeFailure::NotAudio: return 'G';
    case MergeFailure::Save: return 'H';
    case MergeFailure::NoVideoFrames: return 'I';
    case MergeFailure::MoveOutput: return 'J';
    case MergeFailure::JoinedNotWhole: return 'K';
    case MergeFailure::OutputIsInput: return 'L';
    default: return '?';
    }
}

bool MergeFailureNamesAudio(const MergeFailure& failure)
{
    return failure.step == MergeFailure::OpenAudio || failure.step == MergeFailure::CopyAudio;
}

std::string MergeFailureSuffix(const MergeFailure& failure)
{
    char tag[16];
    std::snprintf(tag, sizeof(tag), " (3-%d)", failure.step);
    switch (failure.step) {
    case MergeFailure::NotVideo:
    case MergeFailure::NotAudio:
    case MergeFailure::NoVideoFrames:
    case MergeFailure::MoveOutput:
    case MergeFailure::JoinedNotWhole:
    case MergeFailure::OutputIsInput:
        return tag;
    default:
        return std::string(tag) + ": " + AviErrorName(failure.code);
    }
}

bool MergeAviStreams(const std::string& videoPath, const std::string& audioPath, const std::string& target,
                     const MergeProgress& progress, MergeFailure& failure, MergeResult* result)
{
    failure = MergeFailure();
    if (result != nullptr)
        *result = MergeResult();
    AviLibrary library;
    MergeStreams s;

    // A damaged segment would hang or crash the library, or be joined into
    // a file no player opens or one cut short: it is refused as a file the
    // library cannot read.
    AviSegmentFacts segment;
    AviStreamFacts videoFacts;
    int reason = MergeFailure::NoReason;
    if (!SegmentIsWhole(videoPath, segment, videoFacts, reason))
        return Fail(failure, MergeFailure::OpenVideo, AVIERR_BADFORMAT, reason);
    if (!RunLengthPicturesFit(videoPath, videoFacts, false))
        return Fail(failure, MergeFailure::OpenVideo, AVIERR_BADFORMAT, MergeFailure::PicturesNotOfFormat);
    if (!PicturesDecode(videoPath, videoFacts, false))
        return Fail(failure, MergeFailure::OpenVideo, AVIERR_NOCOMPRESSOR, MergeFailure::PicturesUndecoded);
    HRESULT hr = AVIFileOpenA(&s.videoFile, videoPath.c_str(), OF_READ | OF_SHARE_DENY_NONE, nullptr);
    if (FAILED(hr))
        return Fail(failure, MergeFailure::OpenVideo, hr);
    hr = AVIFileGetStream(s.videoFile, &s.videoSource, streamtypeVIDEO, 0);
    if (FAILED(hr))
        return Fail(failure, MergeFailure::VideoStream, hr);
    hr = CreateEditableStream(&s.video, s.videoSource);
    if (FAILED(hr))
        return Fail(failure, MergeFailure::CopyVideo, hr);
    // Which pictures are key frames, for the joined file's index: the file's
    // own stream knows (the editable stream answers "key" for every one).
    std::vector<bool> keyFrames;
    const LONG firstPicture = AVIStreamStart(s.videoSource);
    for (LONG i = firstPicture; i < firstPicture + AVIStreamLength(s.videoSource); ++i)
        keyFrames.push_back(AVIStreamIsKeyFrame(s.videoSource, i));
    AVIStreamRelease(s.videoSource), s.videoSource = nullptr;
    AVIFileRelease(s.videoFile), s.videoFile = nullptr;

    // The library reads the sound the WAV file's data chunk counts, and what
    // follows it as chunks: samples past that size are joined from a copy
    // whose header counts them all. Copies stand beside what they copy: the
    // recorders make room in the output's folder for the joined file alone.
    WavFacts soundFacts;
    if (!SoundIsWhole(audioPath, soundFacts, reason))
        return Fail(failure, MergeFailure::OpenAudio, AVIERR_BADFORMAT, reason);
    SoundCopy wholeSound;
    if (!soundFacts.asStated &&
        !wholeSound.Write(audioPath, soundFacts.format, audioPath, soundFacts.dataBytes,
                          [&soundFacts](const std::function<bool(uint64_t, uint32_t)>& piece) {
                              return piece(soundFacts.dataAt, uint32_t(soundFacts.dataBytes));
                          }))
        return Fail(failure, MergeFailure::Save, AVIERR_FILEWRITE);
    int step = 0;
    hr = OpenSound(soundFacts.asStated ? audioPath : wholeSound.Path(), s.audioSource, s.audio, step);
    if (FAILED(hr))
        return Fail(failure, step, hr);

    // The video's own sound (a recorder that writes sound into its file as
    // well) goes into the joined file after the WAV file's, from a copy the
    // library reads whole: the length Wine's library writes into a sound
    // stream's header counts its chunks, not its samples.
    bool everyStreamCarried = true;
    const int ownSound = OwnSoundToCarry(segment, everyStreamCarried);
    SoundCopy ownSoundCopy;
    if (ownSound >= 0) {
        const AviStreamFacts& own = segment.streams[size_t(ownSound)];
        const bool copied = ownSoundCopy.Write(
            videoPath, own.format, videoPath, own.indexedBytes,
            [&](const std::function<bool(uint64_t, uint32_t)>& piece) {
                bool read = false;
                WalkFile(videoPath, [&](uint64_t, const RiffReader& reader) {
                    read = ForEachIndexedChunk(segment, ownSound, reader, piece);
                });
                return read;
            });
        if (!copied)
            return Fail(failure, MergeFailure::Save, AVIERR_FILEWRITE);
        hr = OpenSound(ownSoundCopy.Path(), s.ownSoundSource, s.ownSound, step);
        if (FAILED(hr))
            return Fail(failure, step, hr);
    }

    AVISTREAMINFOA videoInfo = {};
    AVISTREAMINFOA audioInfo = {};
    AVIStreamInfoA(s.video, &videoInfo, sizeof(videoInfo));
    AVIStreamInfoA(s.audio, &audioInfo, sizeof(audioInfo));
    if (videoInfo.fccType != streamtypeVIDEO)
        return Fail(failure, MergeFailure::NotVideo);
    if (audioInfo.fccType != streamtypeAUDIO)
        return Fail(failure, MergeFailure::NotAudio);
    // Sound alone is no recording of the picture: the raw inputs stay.
    if (videoInfo.dwLength == 0)
        return Fail(failure, MergeFailure::NoVideoFrames);

    // The streams are copied as they are; the sounds only set the
    // interleaving. A sound format in its record would make AVISaveV convert
    // the sound through the audio compression manager, which Wine refuses.
    AVICOMPRESSOPTIONS videoOptions = {};
    videoOptions.fccType = streamtypeVIDEO;
    videoOptions.dwKeyFrameEvery = DWORD(-1);
    videoOptions.dwQuality = DWORD(-1);
    videoOptions.dwFlags = AVICOMPRESSF_INTERLEAVE | AVICOMPRESSF_DATARATE | AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_VALID;
    videoOptions.dwInterleaveEvery = 20;
    AVICOMPRESSOPTIONS audioOptions = {};
    audioOptions.fccType = streamtypeAUDIO;
    audioOptions.dwFlags = AVICOMPRESSF_INTERLEAVE | AVICOMPRESSF_VALID;
    audioOptions.dwInterleaveEvery = 20;

    // The pictures, then the WAV file's sound when it has any, then the
    // video's own; the joined file must hold every whole block the walks
    // found of each.
    PAVISTREAM streams[3] = {s.video};
    LPAVICOMPRESSOPTIONS options[3] = {&videoOptions, &audioOptions, &audioOptions};
    JoinedInputs joined;
    int count = 1;
    const bool soundJoined = audioInfo.dwLength != 0;
    if (soundJoined) {
        streams[count++] = s.audio;
        joined.sounds.push_back({soundFacts.format, WholeBlocks(soundFacts.format, soundFacts.dataBytes)});
    }
    if (s.ownSound != nullptr) {
        const AviStreamFacts& own = segment.streams[size_t(ownSound)];
        streams[count++] = s.ownSound;
        joined.sounds.push_back({own.format, WholeBlocks(own.format, own.indexedBytes)});
    }

    t_progress = &progress;
    hr = AVISaveVA(target.c_str(), nullptr, SaveProgressCallback, count, streams, options);
    t_progress = nullptr;
    if (FAILED(hr)) {
        DeleteFileA(target.c_str());
        return Fail(failure, MergeFailure::Save, hr);
    }
    if (g_savedFileHook != nullptr)
        g_savedFileHook(target);
    // The joined file starts with the sound that leads the pictures, but its
    // index names the pictures first, each a key frame: readers would take
    // every picture from the wrong place, and seeking ones decode a picture
    // alone that depends on others, until the index follows the file.
    if (RewriteAviIndex(target, keyFrames) != AviIndexRewrite::Rewritten) {
        DeleteFileA(target.c_str());
        return Fail(failure, MergeFailure::Save, AVIERR_FILEWRITE);
    }
    // The inputs go once the joined file takes their place: it must hold them whole.
    joined.videoFormat = videoFacts.format;
    joined.frames = videoInfo.dwLength;
    joined.firstPicture = videoFacts.firstData;
    joined.lastPicture = videoFacts.lastData;
    AviSegmentFacts joinedFacts;
    if (!JoinedIsWhole(target, joined, joinedFacts)) {
        DeleteFileA(target.c_str());
        return Fail(failure, MergeFailure::JoinedNotWhole);
    }
    // Pictures whose data nothing tells must decode from the joined file as a player reads them.
    if (!RunLengthPicturesFit(target, joinedFacts.streams[0], true) ||
        !PicturesDecode(target, joinedFacts.streams[0], true)) {
        DeleteFileA(target.c_str());
        return Fail(failure, MergeFailure::JoinedNotWhole, S_OK, MergeFailure::PicturesUndecoded);
    }
    if (result != nullptr) {
        result->soundJoined = soundJoined;
        result->videoWhole = everyStreamCarried;
    }
    return true;
}

bool MakeRecordedAvi(const ReelsmithArgs& args, const MergeProgress& progress, MergeFailure& failure)
{
    failure = MergeFailure();
    // The joined file takes the output's place and the inputs go after it:
    // an output that is one of them would be deleted with them.
    for (const std::string* input : {&args.videoPath, &args.audioPath, &args.h264Path}) {
        if (!input->empty() && SameFile(*input, args.outputPath))
            return Fail(failure, MergeFailure::OutputIsInput, S_OK, MergeFailure::OutputNamesInput);
    }
    // Joined in the output's folder, so that it takes the output's place by a rename.
    std::string joined;
    DWORD error = 0;
    if (!CreateNewFileBeside(args.outputPath, "avi", joined, error))
        return Fail(failure, MergeFailure::MoveOutput, HRESULT_FROM_WIN32(error));

    MergeResult merged;
    if (!MergeAviStreams(args.videoPath, args.audioPath, joined, progress, failure, &merged)) {
        DeleteFileW(Wide(joined).GetString());
        return false;
    }
    if (!PlaceFileWhole(Wide(joined).GetString(), Wide(args.outputPath).GetString(), &error)) {
        // The joined file stays under its temporary name, in the output's folder.
        failure.step = MergeFailure::MoveOutput;
        failure.code = HRESULT_FROM_WIN32(error);
        failure.keptPath = joined;
        return false;
    }
    // A video whose data the joined file does not all hold (a stream it
    // cannot carry) stays, as does a sound file that was not joined: it
    // holds what the joined file lacks, or nothing.
    if (merged.videoWhole)
        DeleteFileA(args.videoPath.c_str());
    if (merged.soundJoined)
        DeleteFileA(args.audioPath.c_str());
    if (!args.h264Path.empty())
        DeleteFileA(args.h264Path.c_str());
    return true;
}
