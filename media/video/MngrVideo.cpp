/*
 * Runs the receiving side of video: the relay's callback pushes packets into a queue, and one
 * thread takes them out, parses them and passes each to the slot whose participant sent it.
 * Starting creates the thread and then registers the callback; stopping takes the callback away,
 * signals the thread and waits for it. Thread and manager share a context through shared pointers.
 * Slots are attached and detached under the slot lock, which the thread also holds while a slot
 * works on a packet.
 */
#include "media/video/MngrVideo.h"

#include "foundation/LoggerBinding.h"
#include "interfaces/qelcam.h"
#include "media/proxy/RuvoProxy.h"
#include "foundation/CritSection.h"
#include "media/video/VideoSettings.h"

namespace {

// Video packets are at most 3,164 bytes; 10,000 of them fit in about 32 MB.
// More than a few seconds of video waiting means the receiver is behind
// anyway, and the queue must not take a 32-bit process's address space.
const size_t ReceiveQueueBytes = 16u * 1024 * 1024;
// How long a stop waits for the receive thread; a callback that blocks
// longer leaves the thread to end on its own with its own context.
const DWORD StopWaitMs = 5000;

}  // namespace

// The byte limit is the tighter one for large packets: at 3,164 bytes each, about 5,300 of them
// reach 16 MB, well before the count of 10,000.
CMngrVideo::CMngrVideo() : m_queue(QueueCapacity, ReceiveQueueBytes)
{
}

CMngrVideo::~CMngrVideo()
{
    // The slots' own destructors run after this body and call CloseDecoder again, which returns at
    // once when no decoder is open.
    for (RemoteVideoSlot& slot : m_slots)
        slot.CloseDecoder();
    Qel_Finalize();
}

int CMngrVideo::StartVideoEngine()
{
    CCriticalSectionLock guard(g_managerLock);
    if (m_thread.IsValid())
        return 1;
    std::shared_ptr<ReceiveContext> context = std::make_shared<ReceiveContext>();
    if (context->stop.m_handle == nullptr)
        return 0;
    // The new thread owns this block and deletes it; when no thread came to be, the failure branch
    // below has to.
    ThreadStart* start = new ThreadStart{this, context};
    HANDLE thread = CreateReceiveThread(VideoReceiveThread, start);
    if (thread == nullptr) {
        delete start;
        LogWriteln(0, L"비디오 수신 스레드 생성 실패 : %lu", GetLastError());
        return 0;
    }
    m_thread.Attach(thread);
    m_context = context;
    // Registered last, so a start that failed leaves no callback filling a queue that nobody
    // empties.
    RuvoRUDProxy_SetCallback(dfUPROXY_CH_VIDEO, reinterpret_cast<void*>(&CMngrVideo::OnVideoPacket));
    return 1;
}

HANDLE CMngrVideo::CreateReceiveThread(LPTHREAD_START_ROUTINE routine, void* argument)
{
    return CreateThread(nullptr, 0, routine, argument, 0, nullptr);
}

void CMngrVideo::StopVideoEngine()
{
    CHandle thread;
    {
        CCriticalSectionLock guard(g_managerLock);
        m_local.StopCameraCapture();
        ClearRemoteVideoUsers();
        // Once this returns the relay no longer runs the callback.
        RuvoRUDProxy_SetCallback(dfUPROXY_CH_VIDEO, nullptr);
        if (m_thread.IsValid()) {
            // Set under the manager lock: the thread checks the flag again under that lock, so
            // once it is set no further packet reaches a slot. The event cuts short the thread's
            // wait on an empty queue.
            InterlockedExchange(&m_context->stopFlag, 1);
            m_context->stop.Set();
            m_queue.Clear();
            // Moving the handle out makes m_thread invalid, so a second stop skips this block and
            // a new start can create its own thread.
            thread.Attach(m_thread.Detach());
            m_context.reset();
        }
    }
    // Waited for outside the manager lock, which the thread takes for every packet.
    if (thread.IsValid() && thread.Wait(StopWaitMs) != WAIT_OBJECT_0)
        LogWriteln(0, L"비디오 수신 스레드 종료 대기 시간 초과");
}

void CMngrVideo::Release()
{
    LogWriteln(0, L"CMngrVideo:Release - 1");
    // StopVideoEngine below stops the camera once more, so StopCameraCapture must cope with a
    // local video that is already released.
    m_local.Release();
    LogWriteln(0, L"CMngrVideo:Release - 2");
    StopVideoEngine();
    LogWriteln(0, L"CMngrVideo:Release - 3");
}

DWORD WINAPI CMngrVideo::VideoReceiveThread(LPVOID argument)
{
    ThreadStart* start = static_cast<ThreadStart*>(argument);
    CMngrVideo* manager = start->manager;
    // This copy keeps the context alive until the thread returns, even after the stop has reset
    // m_context.
    std::shared_ptr<ReceiveContext> context = start->context;
    delete start;
    LogWriteln(0, L"비디오 수신 스레드 시작");
    manager->ReceiveLoop(*context);
    LogWriteln(0, L"비디오 수신 스레드 종료");
    return 0;
}

void CMngrVideo::ReceiveLoop(ReceiveContext& context)
{
    std::vector<unsigned char> packet;
    std::string sender;
    while (!context.stopFlag) {
        if (!m_queue.Pop(packet, sender)) {
            // An empty queue costs a wait of up to 1 ms, not a busy loop; a stop ends the wait
            // early.
            context.stop.Wait(1);
            continue;
        }
        VideoPacketView view;
        if (!ReadVideoPacket(packet.data(), packet.size(), view))
            continue;
        CCriticalSectionLock guard(g_managerLock);
        // A stop may have come between Pop and the lock; the packet in hand is then dropped.
        if (context.stopFlag)
            break;
        RemoteVideoSlot* slot = FindRemoteSlotBySender(sender);
        if (slot == nullptr || view.header.videoDataId != g_video.videoDataId)
            continue;
        CCriticalSectionLock slotGuard(g_slotLock);
        // The number of packets still queued tells the slot how far behind it is, which it weighs
        // when accepting a frame.
        slot->ProcessPacket(view, m_queue.GetCount());
    }
}

RemoteVideoSlot* CMngrVideo::FindRemoteSlotBySender(const std::string& sender)
{
    for (RemoteVideoSlot& slot : m_slots)
        if (slot.HasSender(sender))
            return &slot;
    return nullptr;
}

int __stdcall CMngrVideo::OnVideoPacket(const char* sender, const void* payload, unsigned short length)
{
    // Pushes without the manager lock, so the relay does not wait for a decode. Empty packets are
    // skipped, and the relay gets 1 whatever became of the packet.
    if (payload != nullptr && length > 0)
        g_manager.m_queue.Push(sender, payload, length);
    return 1;
}

int CMngrVideo::AddRmtUser(const wchar_t* userId, HWND window, int value)
{
    CCriticalSectionLock guard(g_managerLock);
    for (RemoteVideoSlot& slot : m_slots) {
        if (slot.IsInUse())
            continue;
        LogWriteln(0, L"사용자 할당 : %s", userId ? userId : L"");
        CCriticalSectionLock slotGuard(g_slotLock);
        slot.Attach(userId, window, value);
        ++g_video.remoteUsers;
        return 1;
    }
    // Both slots are taken: a third participant is refused.
    return 0;
}

void CMngrVideo::DetachSlot(RemoteVideoSlot& slot)
{
    CCriticalSectionLock slotGuard(g_slotLock);
    // Leaving free slots alone lets ClearRemoteVideoUsers pass over every slot without lowering
    // the user count for the empty ones.
    if (!slot.IsInUse())
        return;
    slot.Detach();
    if (--g_video.remoteUsers < 0)
        g_video.remoteUsers = 0;
}

void CMngrVideo::RemoveAtRmtUser(const wchar_t* userId)
{
    CCriticalSectionLock guard(g_managerLock);
    for (RemoteVideoSlot& slot : m_slots) {
        // HasUserId is false for a null id and for free slots, so neither detaches anything.
        if (slot.HasUserId(userId)) {
            LogWriteln(0, L"사용자 할당 취소: %s", userId);
            DetachSlot(slot);
            return;
        }
    }
}

void CMngrVideo::ClearRemoteVideoUsers()
{
    for (RemoteVideoSlot& slot : m_slots)
        DetachSlot(slot);
}

void CMngrVideo::ClearReceiving()
{
    // Users and open decoders stay; what goes is the waiting packets and the half-assembled
    // frames.
    m_queue.Clear();
    CCriticalSectionLock slotGuard(g_slotLock);
    for (RemoteVideoSlot& slot : m_slots)
        slot.ResetAssembly();
}
