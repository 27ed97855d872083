// The camera's H.264 path: a DirectShow graph of the H.264 camera's capture
// filter, the transport stream filter VxMpeg2TS and a null renderer. Every
// access unit reaches OnH264Sample on the graph's streaming thread, which
// queues it for the sender thread (relay channel 2) and, while recording,
// hands it to the recording of the moment.
#pragma once

#ifndef STRSAFE_NO_DEPRECATE
#define STRSAFE_NO_DEPRECATE
#endif
#include <windows.h>
#include <dshow.h>

#include <stdint.h>

#include <memory>
#include <string>

#include "classlib/Sync.h"
#include "classlib/com/ComPtr.h"
#include "dshowbase/KsTopology.h"
#include "foundation/CritSection.h"
#include "media/video/H264Sender.h"
#include "media/video/VideoPacketQueue.h"

struct H264SenderContext;
struct H264RecordContext;

// Finds the H.264 camera (the camera kind its device path names) in a device
// category and binds its capture filter. The filter stays null when no device
// matched.
HRESULT GetInputFilter(const GUID& category, IBaseFilter** filter);
// Whether the kernel-streaming capture category lists such a camera; COM
// must be started on the calling thread.
bool IsQelCameraPresent();

class CH264Graph
{
public:
    enum
    {
        RECORD_START_WAIT_MS = 10000,
        THREAD_STOP_WAIT_MS = 1000,
        // The stop's answer is what became of the recording: the record
        // thread closes its files and hands them over in this time but on a
        // machine that is very busy.
        RECORD_FINISH_WAIT_MS = 10000,
    };

    CH264Graph();
    ~CH264Graph();
    CH264Graph(const CH264Graph&) = delete;
    CH264Graph& operator=(const CH264Graph&) = delete;

    // 1 when the graph exists afterwards, 0 after a failure (nothing is left).
    int Build();
    // Ends recording, stops and releases the graph and the sender thread.
    void Release();
    int Run();
    void Stop();

    // 1 once the camera delivers, 0 when it stayed silent after one restart.
    int StartSending();
    void ClearSendQueue();

    // 1 once the first key frame was written, 0 otherwise.
    int StartRecording(const wchar_t* videoPath, const wchar_t* outputPath, unsigned device);
    // What became of the recording's last segment (H264AssembleResult).
    int StopRecording();

    bool Exists() const { return m_graph != nullptr; }
    bool IsRunning() const { return m_running != 0; }
    bool IsSending() const { return m_sending != 0; }
    bool IsRecording() const { return m_recording != 0; }
    void SetSending(bool on) { InterlockedExchange(&m_sending, on ? 1 : 0); }

    // Sends extension unit settings 3, 2, 1 and 4 to the camera just built.
    void ApplyExtensionUnit();
    // 1 when the setting was sent (or the selector needs nothing sent), 0
    // when the camera has no extension unit.
    int ProcessExtensionUnit(uint32_t value, uint32_t selector);
    void GetStreamSize(int& width, int& height) const;

    // Where recordings keep their temporary files and how long a segment
    // lasts; a test shortens both. Empty folder: the common application
    // data folder's "Tamsell".
    void SetRecordFolder(const std::wstring& folder);
    void SetSegmentMs(uint32_t milliseconds);

    // The GrabberSampleCallback of VxMpeg2TS.
    static int __stdcall OnH264Sample(BYTE* data, int length);

private:
    class Control;

    int Sample(const BYTE* data, int length);
    bool FindExtensionUnit();
    bool StartSender();
    void StopSender();
    int StopRecordThread();
    void ReleaseGraph();
    std::wstring RecordFolder();
    template <class Context>
    HANDLE StartThread(const std::shared_ptr<Context>& context, void (CH264Graph::*loop)(Context&));
    void SendLoop(H264SenderContext& context);
    void RecordLoop(H264RecordContext& context);

    // Caller's thread: graph, camera filter and extension unit.
    ComPtr<IGraphBuilder> m_graph;
    ComPtr<ICaptureGraphBuilder2> m_builder;
    ComPtr<IBaseFilter> m_camera;
    ComPtr<KsNodeControl> m_unit;
    DWORD m_unitNode;
    bool m_comInitialised;

    volatile LONG m_running;
    volatile LONG m_sending;
    volatile LONG m_recording;
    volatile LONG m_width;
    volatile LONG m_height;

    CCritSection m_sampleLock;  // the callback lock: m_gate, m_record, the recording's session
    H264SendGate m_gate;
    std::shared_ptr<H264RecordContext> m_record;  // the recording samples go to; null when none
    CManualResetEvent m_sampleArrived;

    CVideoPacketQueue m_queue;
    H264SampleSender m_sender;  // sender thread only

    std::shared_ptr<H264SenderContext> m_senderContext;
    CHandle m_senderThread;
    std::shared_ptr<H264RecordContext> m_recordContext;  // the running record thread's
    CHandle m_recordThread;

    std::wstring m_recordFolder;
    volatile LONG m_segmentMs;
    LONG m_recordings;  // numbers each recording's folder
};

extern CH264Graph g_h264;
