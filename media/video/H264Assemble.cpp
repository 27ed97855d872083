/*
 * Measures a WAV file's length from its chunks and hands a closed recording segment to Reelsmith.
 * The hand-over passes its checks in a fixed order: a usable frame rate, the output folder, free
 * room on the output's volume, then the two command lines. The program is started after these and
 * not waited for, so a result of started says nothing yet about the joined file.
 */
#include "media/video/H264Assemble.h"

#include <mmsystem.h>

#include <algorithm>
#include <vector>

#include "classlib/Handle.h"
#include "foundation/AppUtils.h"
#include "foundation/FilePlacement.h"
#include "foundation/JoinedSize.h"
#include "foundation/LoggerBinding.h"
#include "media/video/RecordPlan.h"

bool GetWavSeconds(const wchar_t* path, double& seconds)
{
    seconds = 0;
    HMMIO file = mmioOpenW(const_cast<wchar_t*>(path), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    if (file == nullptr)
        return false;
    bool ok = false;
    MMCKINFO riff = {};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    MMCKINFO chunk = {};
    WAVEFORMATEX format = {};
    if (mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR) {
        chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
        // At most 18 bytes are read, the size of WAVEFORMATEX, so a longer format chunk cannot
        // overrun it; mmioAscend then skips what is left.
        if (mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR
            && chunk.cksize >= 16
            && mmioRead(file, reinterpret_cast<HPSTR>(&format), chunk.cksize < 18 ? 16 : 18) >= 16
            && mmioAscend(file, &chunk, 0) == MMSYSERR_NOERROR) {
            MMCKINFO data = {};
            data.ckid = mmioFOURCC('d', 'a', 't', 'a');
            if (mmioDescend(file, &data, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR && format.nAvgBytesPerSec > 0) {
                // A recording that never closed its chunk (a crash, a full
                // disk) states more bytes than the file holds.
                LONG end = mmioSeek(file, 0, SEEK_END);
                DWORD held = end > static_cast<LONG>(data.dwDataOffset) ? end - data.dwDataOffset : 0;
                // 96000 bytes held at 48000 a second give 2.0 seconds, even when the chunk states
                // 0xFFFFFFFF.
                seconds = static_cast<double>(std::min<DWORD>(data.cksize, held)) / format.nAvgBytesPerSec;
                ok = true;
            }
        }
    }
    mmioClose(file, 0);
    return ok;
}

H264AssembleResult CallReelsmith(const H264AssembleJob& job, const H264RecordSegment& segment)
{
    LogWriteln(0, L"CallReelsmith : %d, %d", static_cast<int>(segment.durationMs), segment.frames);
    double rate = 0;
    // On NOTHING the callers delete the segment's files; the failures below leave them in place.
    if (!RecordFrameRate(segment.frames, segment.durationMs, job.cameraRate, rate))
        return H264_ASSEMBLE_NOTHING;

    // Number 0 keeps both given paths; number 2 turns talk.avi into talk\talk_2.avi, whose folder
    // may not exist yet.
    RecordSegmentFiles files = RecordSegmentNames(job.videoPath, job.outputPath, segment.number);
    if (!files.outputFolder.empty() && !CreateDirectoryTree(files.outputFolder.c_str())) {
        LogWriteln(0, L"CallReelsmith : cannot create %s", files.outputFolder.c_str());
        return H264_ASSEMBLE_FAILED;
    }
    // A volume with less room than the joined file may take cannot hold it,
    // and Reelsmith, detached, would say so only in a box of its own.
    JoinInputSizes inputs;
    inputs.videoBytes = FileBytes(segment.h264Path.c_str());
    inputs.pictures = uint64_t(segment.frames);
    inputs.soundBytes = FileBytes(segment.wavPath.c_str());
    if (!FolderHasRoomFor(files.output.c_str(), JoinedFileBytesAtMost(inputs))) {
        LogWriteln(0, L"CallReelsmith : no room for the recording beside %s", files.output.c_str());
        return H264_ASSEMBLE_NO_ROOM;
    }
    std::wstring pre;
    std::wstring line;
    // The conversion command comes first because it becomes a part of the Reelsmith line.
    if (!BuildAvc2AviCommand(job.programFolder, rate, segment.h264Path, files.video, pre)
        || !BuildReelsmithCommandLine(files.video, segment.wavPath, files.output, pre, job.english, line)) {
        LogWriteln(0, L"CallReelsmith : command line too long");
        return H264_ASSEMBLE_FAILED;
    }
    std::wstring program = ReelsmithProgram(job.programFolder);
    // Windows may write into the command line while it starts a process, hence the mutable copy
    // with its own terminator.
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(L'\0');
    // Started without waiting: nothing of the program comes back but its files.
    CProcess reelsmith;
    if (!reelsmith.Create(program.c_str(), buffer.data(), DETACHED_PROCESS)) {
        LogWriteln(0, L"CallReelsmith : cannot start %s (%d)", program.c_str(), static_cast<int>(::GetLastError()));
        return H264_ASSEMBLE_FAILED;
    }
    return H264_ASSEMBLE_STARTED;
}
