// A base that gives class T one class-wide lock and a scoped guard for it:
//
//   class CBrivantDlg : public CMultiThreadSync<CBrivantDlg> { ... };
//   { CBrivantDlg::CSyncGuard guard; ... }   // holds CBrivantDlg's lock
//
// The lock of each T is defined once, with MULTITHREAD_SYNC_LOCK(T), in the
// source file that fixes the order of the program's static objects, so it
// exists before anything that is constructed after it and lives until exit.
#pragma once

#include "foundation/CritSection.h"

template <class T>
class CMultiThreadSync
{
public:
    class CSyncGuard
    {
    public:
        CSyncGuard() { CMultiThreadSync<T>::m_sync.Enter(); }
        ~CSyncGuard() { CMultiThreadSync<T>::m_sync.Leave(); }
        CSyncGuard(const CSyncGuard&) = delete;
        CSyncGuard& operator=(const CSyncGuard&) = delete;
    };

protected:
    static CCritSection m_sync;
};

#define MULTITHREAD_SYNC_LOCK(T) template <> CCritSection CMultiThreadSync<T>::m_sync{}
