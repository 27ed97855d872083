/*
 * Runs a pool of threads that block on one completion port and turn each finished overlapped
 * operation into a virtual call. Begin makes the port, then the workers one by one; Associate ties
 * a handle to the port, and RunWorker dequeues completions until a stop packet arrives. End posts
 * one stop packet per worker, waits and releases everything; Begin also uses it to undo a partial
 * start.
 */
#include "media/proxy/Iocp.h"

#include "foundation/LoggerBinding.h"

CIocp::CIocp() : m_workerCount(0) {}

CIocp::~CIocp()
{
    End();
}

bool CIocp::Begin()
{
    if (m_port)
        return false;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    // A processor count of 0 is taken as 1, so there are at least 2 workers; 8 processors give 16.
    m_workerCount = 2 * int(system.dwNumberOfProcessors ? system.dwNumberOfProcessors : 1);
    m_port.Attach(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0));
    if (!m_port.IsValid() || !m_workerStarted.Create(false, false)) {
        End();
        return false;
    }
    for (int i = 0; i < m_workerCount; ++i) {
        DWORD id = 0;
        HANDLE thread = CreateThread(nullptr, 0, WorkerThreadCallback, this, 0, &id);
        if (!thread) {
            End();
            return false;
        }
        m_workers.emplace_back(thread);
        m_workerIds.push_back(id);
        m_workerStarted.Wait();
    }
    return true;
}

void CIocp::End()
{
    if (m_port.IsValid()) {
        DWORD self = GetCurrentThreadId();
        for (size_t i = 0; i < m_workers.size(); ++i)
            PostQueuedCompletionStatus(m_port, 0, 0, nullptr);
        // m_workerIds runs parallel to m_workers. A worker waiting on its own thread handle would
        // never return.
        for (size_t i = 0; i < m_workers.size(); ++i)
            if (m_workerIds[i] != self)
                m_workers[i].Wait();
        m_port.Close();
    }
    m_workers.clear();
    m_workerIds.clear();
    m_workerStarted.Close();
}

bool CIocp::Associate(HANDLE handle, ULONG_PTR key)
{
    // For an existing port the call returns that same port handle, so equality means success.
    return m_port && CreateIoCompletionPort(handle, m_port, key, 0) == m_port;
}

bool CIocp::IsWorkerThread() const
{
    DWORD self = GetCurrentThreadId();
    for (DWORD id : m_workerIds)
        if (id == self)
            return true;
    return false;
}

DWORD WINAPI CIocp::WorkerThreadCallback(void* parameter)
{
    static_cast<CIocp*>(parameter)->RunWorker();
    return 0;
}

void CIocp::RunWorker()
{
    LogWriteln(0, L"CIocp::WorkerThreadCallback start");
    m_workerStarted.Set();
    HANDLE port = m_port;
    for (;;) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* overlapped = nullptr;
        BOOL ok = GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, INFINITE);
        DWORD error = ok ? 0 : GetLastError();
        // A failed wait leaves both values at their zero start, so it ends the worker just as a
        // stop packet does.
        if (key == 0 && overlapped == nullptr)
            return;
        if (!overlapped)
            continue;  // the port itself failed; nothing names an endpoint
        // Works only while every operation on this port uses the OVERLAPPED inside a Context.
        Context* context = CONTAINING_RECORD(overlapped, Context, overlapped);
        // A success with 0 bytes, such as an empty datagram, takes the failure path with error 0.
        if (ok && bytes > 0) {
            if (context->operation == OpReceive)
                OnRecvCompleted(context->endpoint, context, bytes);
            else if (context->operation == OpSend)
                OnSendCompleted(context->endpoint, context, bytes);
        } else if (context->operation == OpGeneral) {
            OnGeneralFailed(context->endpoint, context);
        } else {
            OnIoFailed(context->endpoint, context, error);
        }
    }
}
