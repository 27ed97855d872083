// Worker pool on one I/O completion port.
//
// Each overlapped operation carries a CIocp::Context; a completion is handed
// to the virtual that matches the context's operation, on whichever worker
// took it. A completion with key 0 ends one worker.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <vector>

#include "classlib/Sync.h"

class CIocp
{
public:
    enum Operation { OpGeneral = 0, OpReceive = 1, OpSend = 2 };

    // Heads every overlapped operation posted to the port.
    struct Context
    {
        OVERLAPPED overlapped;
        int operation;
        void* endpoint;
    };

    CIocp();
    virtual ~CIocp();
    CIocp(const CIocp&) = delete;
    CIocp& operator=(const CIocp&) = delete;

    // Starts 2 workers per processor; false when the port or a worker cannot be made.
    bool Begin();
    // Stops every worker and waits for it (a worker calling this skips itself),
    // then closes the port. Safe to call more than once.
    void End();

    bool Associate(HANDLE handle, ULONG_PTR key);
    bool IsWorkerThread() const;

protected:
    virtual void OnRecvCompleted(void* endpoint, Context* context, DWORD bytes) = 0;
    virtual void OnSendCompleted(void* endpoint, Context* context, DWORD bytes) = 0;
    virtual void OnGeneralFailed(void* endpoint, Context* context) = 0;
    // error: the completion's error code, 0 when it carried 0 bytes.
    virtual void OnIoFailed(void* endpoint, Context* context, DWORD error) = 0;

private:
    static DWORD WINAPI WorkerThreadCallback(void* parameter);
    void RunWorker();

    CHandle m_port;
    int m_workerCount;
    std::vector<CHandle> m_workers;
    std::vector<DWORD> m_workerIds;
    CEvent m_workerStarted;  // auto-reset; a new worker signals it once it runs
};
