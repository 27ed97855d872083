/*
 * Writes a stream of H.264 access units and a matching wave recording into numbered segments, each
 * begun at a key frame. The first key frame opens the temporary files. A rotation is then a
 * handshake: RequestRotation marks it, the next key frame in OnSample closes the old segment and
 * begins a new one, and TakeClosedSegment collects the result. CloseLast ends the recording and
 * returns the segment still open. The methods share their state without locking, so callers must
 * serialize them.
 */
#include "media/video/H264RecordSession.h"

#include "media/video/H264Sender.h"
#include "media/video/RecordPlan.h"

H264RecordSession::H264RecordSession(H264RecordFiles& files, const std::wstring& folder, uint32_t device)
    : m_files(files), m_folder(folder), m_device(RecordWaveDevice(device)), m_videoOpen(false), m_writing(false),
      m_segmentStarted(false), m_segmentStart(0), m_frames(0), m_rotation(RotationNone), m_counter(0),
      m_generation(0), m_closedValid(false), m_closed()
{
    NameTemporaryFiles();
}

// Generation 0 uses the plan's names; generation 2, for example, gives RecordTemp-2.H264 and
// RecordTemp-2.wav.
void H264RecordSession::NameTemporaryFiles()
{
    if (m_generation == 0) {
        m_tempH264 = RecordTempH264(m_folder);
        m_tempWav = RecordTempWav(m_folder);
    } else {
        std::wstring suffix = L"-" + std::to_wstring(m_generation);
        m_tempH264 = m_folder + L"\\RecordTemp" + suffix + L".H264";
        m_tempWav = m_folder + L"\\RecordTemp" + suffix + L".wav";
    }
}

void H264RecordSession::OnSample(const void* data, size_t length, uint32_t nowMs)
{
    bool key = IsH264KeyFrame(data, length);
    int keyByte = key ? static_cast<const uint8_t*>(data)[4] : 0;
    // A requested rotation waits for a key frame, so the new file can be decoded from its first
    // frame. The same time ends one segment and starts the next, leaving no gap between them.
    if (key && m_rotation == RotationRequested_) {
        CloseSegment(nowMs);
        BeginSegment(nowMs, keyByte);
    } else if (key && !m_writing) {
        BeginSegment(nowMs, keyByte);
    }
    // Samples before the first key frame are dropped here, because m_writing is still false.
    Write(data, length);
}

void H264RecordSession::BeginSegment(uint32_t nowMs, int keyByte)
{
    // Set even if the open below fails, so later key frames don't retry it; the next attempt comes
    // with a rotation.
    m_writing = true;
    m_segmentStarted = true;
    m_segmentStart = nowMs;
    m_frames = 0;
    if (!m_videoOpen) {
        m_files.Log(L"------------  Video Record Start 1 : " + std::to_wstring(keyByte));
        m_videoOpen = m_files.OpenVideo(m_tempH264);
        if (!m_videoOpen)
            WriteFailed(L"Video Record Start failed : " + m_tempH264);
    }
    m_files.StartWave(m_tempWav, m_device, nowMs);
}

void H264RecordSession::Write(const void* data, size_t length)
{
    if (!m_writing || !m_videoOpen || m_writeFailed)
        return;
    // Nothing goes in behind a frame the disk refused.
    if (m_files.WriteVideo(data, length))
        ++m_frames;
    else
        WriteFailed(L"Video Record write failed : " + m_tempH264);
}

// Only the first failure in a segment is logged; the flag holds until the segment is closed.
void H264RecordSession::WriteFailed(const std::wstring& what)
{
    if (!m_writeFailed)
        m_files.Log(what);
    m_writeFailed = true;
}

void H264RecordSession::CloseSegment(uint32_t nowMs)
{
    ++m_counter;
    m_closed.number = m_counter;
    m_closed.h264Path = RecordSegmentH264(m_folder, m_counter);
    m_closed.wavPath = RecordSegmentWav(m_folder, m_counter);
    bool moved = true;
    if (m_videoOpen) {
        m_files.CloseVideo();
        m_videoOpen = false;
        if (!m_files.MoveFile(m_tempH264, m_closed.h264Path)) {
            m_files.Log(L"Record segment move failed : " + m_closed.h264Path);
            moved = false;
        }
    } else {
        moved = false;
    }
    if (!m_files.StopWave(nowMs))
        WriteFailed(L"Audio Record write failed : " + m_tempWav);
    if (!m_files.MoveFile(m_tempWav, m_closed.wavPath)) {
        m_files.Log(L"Record segment move failed : " + m_closed.wavPath);
        moved = false;
    }
    m_closed.durationMs = nowMs - m_segmentStart;
    m_closed.frames = m_frames;
    m_closed.writeFailed = m_writeFailed;
    // The failure now belongs to the closed segment; the next one starts with a clear flag.
    m_writeFailed = false;
    m_closedValid = moved;
    m_rotation = RotationClosed;
    // A file that could not be moved still has its temporary name, so the next segment takes new
    // names rather than overwriting it.
    if (!moved) {
        ++m_generation;
        NameTemporaryFiles();
    }
}

void H264RecordSession::RequestRotation()
{
    m_rotation = RotationRequested_;
}

bool H264RecordSession::TakeClosedSegment(H264RecordSegment& segment)
{
    if (m_rotation != RotationClosed)
        return false;
    // The handshake ends even when the files were not moved; that segment is not reported, though
    // its number is used up.
    m_rotation = RotationNone;
    if (!m_closedValid)
        return false;
    m_closedValid = false;
    segment = m_closed;
    return true;
}

bool H264RecordSession::CloseLast(uint32_t nowMs, H264RecordSegment& segment)
{
    m_rotation = RotationNone;
    if (!m_segmentStarted)
        return false;
    if (m_videoOpen) {
        m_files.CloseVideo();
        m_videoOpen = false;
    }
    if (!m_files.StopWave(nowMs))
        WriteFailed(L"Audio Record write failed : " + m_tempWav);
    // After two rotations the last segment is number 3; a recording that never rotated keeps 0.
    // Its files stay under their temporary names.
    if (m_counter > 0)
        ++m_counter;
    m_writing = false;
    m_segmentStarted = false;
    segment.number = m_counter;
    segment.durationMs = nowMs - m_segmentStart;
    segment.frames = m_frames;
    segment.h264Path = m_tempH264;
    segment.wavPath = m_tempWav;
    segment.writeFailed = m_writeFailed;
    m_writeFailed = false;
    return true;
}

bool H264RecordSession::SegmentDue(uint32_t nowMs, uint32_t segmentMs) const
{
    // Unsigned subtraction survives the wrap of the millisecond counter: start 0xFFFFFF00 and now
    // 0x100 give 512.
    return m_segmentStarted && nowMs - m_segmentStart >= segmentMs;
}
