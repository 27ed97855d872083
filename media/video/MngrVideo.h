// CMngrVideo: the video manager of RuvoVideo. It owns the local camera, the
// two remote user slots, the receive queue filled by the relay's channel 2
// callback, and the receive thread that assembles, decodes and hands remote
// frames to the caller.
//
// Locks, always taken in this order: the manager lock (starting and stopping
// the receive thread, remote users, each received packet), then the slot
// lock (the slots and the remote user count). The receive queue has its own.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "classlib/Sync.h"
#include "foundation/CritSection.h"
#include "media/video/LocVideo.h"
#include "media/video/RemoteVideoSlot.h"
#include "media/video/VideoPacketQueue.h"

extern CCritSection g_managerLock;
extern CCritSection g_slotLock;

class CMngrVideo
{
public:
    enum { Slots = 2, QueueCapacity = 10000 };

    CMngrVideo();
    virtual ~CMngrVideo();

    CLocVideo& GetLocal() { return m_local; }

    // 1 when the receive thread runs (a start while it runs changes
    // nothing); 0 when it could not be started.
    int StartVideoEngine();
    void StopVideoEngine();
    void Release();

    int AddRmtUser(const wchar_t* userId, HWND window, int value);
    void RemoveAtRmtUser(const wchar_t* userId);
    void ClearRemoteVideoUsers();
    // Clears the receive queue and every slot's assembly.
    void ClearReceiving();

    // The relay's channel 2 callback.
    static int __stdcall OnVideoPacket(const char* sender, const void* payload, unsigned short length);

    // For tests of the receive path without a relay.
    bool PushPacket(const char* sender, const void* payload, size_t length)
    {
        return m_queue.Push(sender, payload, length);
    }

protected:
    // CreateThread; tests stand in for a system that refuses the thread.
    virtual HANDLE CreateReceiveThread(LPTHREAD_START_ROUTINE routine, void* argument);

private:
    // What one start owns; the thread holds it, so a thread that outlives
    // the stop's wait never touches what a later start creates.
    struct ReceiveContext
    {
        CManualResetEvent stop;
        volatile LONG stopFlag = 0;
    };
    struct ThreadStart
    {
        CMngrVideo* manager;
        std::shared_ptr<ReceiveContext> context;
    };

    static DWORD WINAPI VideoReceiveThread(LPVOID argument);
    void ReceiveLoop(ReceiveContext& context);
    RemoteVideoSlot* FindRemoteSlotBySender(const std::string& sender);
    void DetachSlot(RemoteVideoSlot& slot);

    CHandle m_thread;  // under the manager lock
    std::shared_ptr<ReceiveContext> m_context;
    CVideoPacketQueue m_queue;
    CLocVideo m_local;
    RemoteVideoSlot m_slots[Slots];
};

extern CMngrVideo g_manager;
