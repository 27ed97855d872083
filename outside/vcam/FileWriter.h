// Stand-in for the system's File Writer (test prefix only): Wine's File
// Writer offers no IStream on its input pin, through which the AVI
// multiplexer writes its file, so a capture to AVI never gets a file there.
// This one writes what reaches it through IStream (the multiplexer's
// road) or as samples whose start time is the byte position. The file is
// created when the graph pauses and closed when the filter goes.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <stdio.h>

#include <string>

#include "classlib/Sync.h"
#include "dshowbase/BaseFilter.h"
#include "dshowbase/BasePin.h"

class CFileWriter;

class CFileWriterPin : public CBaseInputPin, public IStream
{
public:
    explicit CFileWriterPin(CFileWriter* filter);

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override { return CBasePin::QueryInterface(iid, object); }
    STDMETHODIMP_(ULONG) AddRef() override { return CBasePin::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return CBasePin::Release(); }

    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
    HRESULT Active() override;
    STDMETHODIMP Receive(IMediaSample* sample) override;

    // IStream
    STDMETHODIMP Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP Write(const void* data, ULONG size, ULONG* written) override;
    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
    STDMETHODIMP SetSize(ULARGE_INTEGER) override { return S_OK; }
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP Commit(DWORD) override;
    STDMETHODIMP Revert() override { return E_NOTIMPL; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Stat(STATSTG* stat, DWORD) override;
    STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }

protected:
    HRESULT QueryPinInterface(REFIID iid, void** object) override;

private:
    CFileWriter* m_writer;
};

class CFileWriter : public CBaseFilter, public IFileSinkFilter
{
public:
    explicit CFileWriter(REFCLSID clsid);
    ~CFileWriter() override;

    COM_IUNKNOWN

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? &m_pin : nullptr; }

    // IFileSinkFilter
    STDMETHODIMP SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* type) override;

    // The file, under the lock: created on the first pause of a run.
    HRESULT Open();
    HRESULT WriteAt(long long position, const void* data, ULONG size, ULONG* written);
    HRESULT SeekTo(long long position);
    long long Position();
    long long Size();
    void Flush();

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override;

private:
    CFileWriterPin m_pin;
    CCriticalSection m_fileLock;  // guards the file and its position (streaming threads against the graph)
    std::wstring m_name;
    FILE* m_file = nullptr;
    long long m_position = 0;
};
