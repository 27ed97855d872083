// One H.264 recording, from its start to its stop: the raw H.264 file that
// begins at a key frame, the WAV beside it and the cut into segments. Each
// start makes a session of its own, so a record thread that outlives a stop
// never sees the next recording's state. File and wave-in work goes through
// H264RecordFiles so that the rule can be exercised without a camera.
// Pure core: no Windows header.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

class H264RecordFiles
{
public:
    virtual ~H264RecordFiles() {}
    virtual bool OpenVideo(const std::wstring& path) = 0;  // created or emptied
    virtual bool WriteVideo(const void* data, size_t length) = 0;
    virtual void CloseVideo() = 0;
    // Never replaces an existing file.
    virtual bool MoveFile(const std::wstring& from, const std::wstring& to) = 0;
    // The WAV lasts from startMs to stopMs on the recording's clock, as its
    // segment does, however long the recorder takes to start and stop.
    virtual void StartWave(const std::wstring& path, uint32_t device, uint32_t startMs) = 0;
    // False when the WAV could not be made or written whole (a full disk).
    virtual bool StopWave(uint32_t stopMs) = 0;
    virtual void Log(const std::wstring& line) = 0;
};

// A closed segment ready for assembling.
struct H264RecordSegment
{
    int number;          // 0 for the last segment of an uncut recording
    uint32_t durationMs;
    int frames;
    std::wstring h264Path;
    std::wstring wavPath;
    // A write into its files failed (a full disk): they are not the
    // recording, and are not assembled.
    bool writeFailed = false;
};

class H264RecordSession
{
public:
    // folder: this recording's own folder (RecordingFolder).
    H264RecordSession(H264RecordFiles& files, const std::wstring& folder, uint32_t device);

    // Streaming thread, under the callback lock.
    void OnSample(const void* data, size_t length, uint32_t nowMs);
    // True once the first key frame was written.
    bool Started() const { return m_writing; }

    // Record thread: ask for a cut at the next key frame.
    void RequestRotation();
    bool RotationRequested() const { return m_rotation == RotationRequested_; }
    // Record thread, under the callback lock: the segment closed by the cut.
    // False while the cut is pending, and when the closed segment's files
    // could not be moved to their numbered names: those files are then left
    // where they are, unassembled, and later segments record under fresh
    // temporary names so that nothing overwrites them.
    bool TakeClosedSegment(H264RecordSegment& segment);
    // Record thread, under the callback lock, at the stop: closes the last
    // segment. False when nothing was recorded.
    bool CloseLast(uint32_t nowMs, H264RecordSegment& segment);

    bool SegmentDue(uint32_t nowMs, uint32_t segmentMs) const;
    int GetSegmentCounter() const { return m_counter; }

private:
    enum { RotationNone = 0, RotationRequested_ = 1, RotationClosed = 3 };

    void BeginSegment(uint32_t nowMs, int keyByte);
    void Write(const void* data, size_t length);
    void CloseSegment(uint32_t nowMs);
    void NameTemporaryFiles();
    void WriteFailed(const std::wstring& what);

    H264RecordFiles& m_files;
    const std::wstring m_folder;
    const uint32_t m_device;
    bool m_videoOpen;
    bool m_writing;
    bool m_segmentStarted;
    uint32_t m_segmentStart;
    int m_frames;
    int m_rotation;
    int m_counter;
    int m_generation;  // raised when a failed move left files under the temporary names
    bool m_writeFailed = false;  // of the open segment
    std::wstring m_tempH264;
    std::wstring m_tempWav;
    bool m_closedValid;
    H264RecordSegment m_closed;
};
