/*
 * Writes what arrives at its input pin to a file, either as samples that carry their own byte
 * position or through the pin's IStream. Both ways end in WriteAt, which seeks, writes and moves
 * the shared position on. A name has to be set before the pin becomes active, because activation
 * opens the file. The name, the file handle and the position are shared between threads and
 * guarded by m_fileLock.
 */
#include "outside/vcam/FileWriter.h"

#include <uuids.h>

#include "outside/vcam/VcamLog.h"

// ------------------------------------------------------- CFileWriterPin

CFileWriterPin::CFileWriterPin(CFileWriter* filter) : CBaseInputPin(filter, L"in"), m_writer(filter) {}

HRESULT CFileWriterPin::QueryPinInterface(REFIID iid, void** object)
{
    if (iid == IID_IStream || iid == IID_ISequentialStream)
        return GiveInterface(static_cast<IStream*>(this), object);
    return CBaseInputPin::QueryPinInterface(iid, object);
}

HRESULT CFileWriterPin::CheckMediaType(const AM_MEDIA_TYPE&)
{
    return S_OK;
}

HRESULT CFileWriterPin::Active()
{
    // The file is opened before the base class is activated, so a missing name or a failed open
    // stops the start.
    HRESULT hr = m_writer->Open();
    return FAILED(hr) ? hr : CBaseInputPin::Active();
}

STDMETHODIMP CFileWriterPin::Receive(IMediaSample* sample)
{
    HRESULT hr = CBaseInputPin::Receive(sample);
    // Anything but S_OK, S_FALSE included, goes back to the sender and nothing is written.
    if (hr != S_OK)
        return hr;
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)))
        return E_UNEXPECTED;
    REFERENCE_TIME start = 0, stop = 0;
    // The start time is used as a byte offset, not as a time: a sample of 512 bytes with start
    // 2048 fills bytes 2048 to 2559 and leaves the position at 2560. A sample without a time goes
    // where the last write or seek ended.
    long long position = SUCCEEDED(sample->GetTime(&start, &stop)) ? start : m_writer->Position();
    ULONG written = 0;
    return m_writer->WriteAt(position, data, static_cast<ULONG>(sample->GetActualDataLength()), &written);
}

STDMETHODIMP CFileWriterPin::Write(const void* data, ULONG size, ULONG* written)
{
    return m_writer->WriteAt(m_writer->Position(), data, size, written);
}

STDMETHODIMP CFileWriterPin::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position)
{
    // Any origin other than SET or CUR counts from the end: with a size of 1000, a move of -16
    // gives 984.
    long long base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? m_writer->Position() : m_writer->Size();
    long long target = base + move.QuadPart;
    if (target < 0)
        return STG_E_INVALIDFUNCTION;
    // Only the position is stored. A target past the end is accepted, and the file does not grow
    // until something is written there.
    HRESULT hr = m_writer->SeekTo(target);
    if (SUCCEEDED(hr) && position != nullptr)
        position->QuadPart = static_cast<ULONGLONG>(target);
    return hr;
}

STDMETHODIMP CFileWriterPin::Commit(DWORD)
{
    m_writer->Flush();
    return S_OK;
}

STDMETHODIMP CFileWriterPin::Stat(STATSTG* stat, DWORD)
{
    if (stat == nullptr)
        return E_POINTER;
    memset(stat, 0, sizeof(*stat));
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = static_cast<ULONGLONG>(m_writer->Size());
    return S_OK;
}

// ---------------------------------------------------------- CFileWriter

CFileWriter::CFileWriter(REFCLSID clsid) : CBaseFilter(L"File writer", clsid), m_pin(this) {}

CFileWriter::~CFileWriter()
{
    if (m_file != nullptr)
        fclose(m_file);
}

HRESULT CFileWriter::QueryOwnInterface(REFIID iid, void** object)
{
    if (iid == IID_IFileSinkFilter)
        return GiveInterface(static_cast<IFileSinkFilter*>(this), object);
    return CBaseFilter::QueryOwnInterface(iid, object);
}

STDMETHODIMP CFileWriter::SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE*)
{
    if (name == nullptr)
        return E_POINTER;
    CCriticalSectionLock hold(m_fileLock);
    // Takes effect at the next Open; a file already open keeps receiving the data.
    m_name = name;
    return S_OK;
}

STDMETHODIMP CFileWriter::GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* type)
{
    if (name == nullptr)
        return E_POINTER;
    CCriticalSectionLock hold(m_fileLock);
    // The size includes the terminator, which memcpy copies along with the name. The caller frees
    // the block with CoTaskMemFree.
    size_t bytes = (m_name.size() + 1) * sizeof(wchar_t);
    *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (*name == nullptr)
        return E_OUTOFMEMORY;
    memcpy(*name, m_name.c_str(), bytes);
    if (type != nullptr)
        memset(type, 0, sizeof(*type));
    return S_OK;
}

HRESULT CFileWriter::Open()
{
    CCriticalSectionLock hold(m_fileLock);
    if (m_name.empty())
        return E_UNEXPECTED;
    // A handle from an earlier run is closed first, or it would leak.
    if (m_file != nullptr)
        fclose(m_file);
    // "w+b" empties an existing file, so each activation starts from nothing. If opening fails,
    // m_file is null and WriteAt answers E_UNEXPECTED.
    m_file = _wfopen(m_name.c_str(), L"w+b");
    m_position = 0;
    VcamLog("file writer open: %s", m_file != nullptr ? "ok" : "failed");
    return m_file != nullptr ? S_OK : E_FAIL;
}

HRESULT CFileWriter::WriteAt(long long position, const void* data, ULONG size, ULONG* written)
{
    CCriticalSectionLock hold(m_fileLock);
    if (written != nullptr)
        *written = 0;
    if (m_file == nullptr)
        return E_UNEXPECTED;
    // The seek is needed before each write because Size leaves the file pointer at the end. It is
    // the 64-bit form, so positions beyond 2 GB work.
    if (_fseeki64(m_file, position, SEEK_SET) != 0)
        return STG_E_SEEKERROR;
    size_t done = fwrite(data, 1, size, m_file);
    // A short write moves the position by the bytes that got through, and the caller sees that
    // count along with STG_E_WRITEFAULT.
    m_position = position + static_cast<long long>(done);
    if (written != nullptr)
        *written = static_cast<ULONG>(done);
    return done == size ? S_OK : STG_E_WRITEFAULT;
}

HRESULT CFileWriter::SeekTo(long long position)
{
    CCriticalSectionLock hold(m_fileLock);
    m_position = position;
    return S_OK;
}

long long CFileWriter::Position()
{
    CCriticalSectionLock hold(m_fileLock);
    return m_position;
}

long long CFileWriter::Size()
{
    CCriticalSectionLock hold(m_fileLock);
    // Measures by moving the file pointer to the end; m_position stays as it was. Without an open
    // file the size is 0.
    if (m_file == nullptr || _fseeki64(m_file, 0, SEEK_END) != 0)
        return 0;
    return _ftelli64(m_file);
}

void CFileWriter::Flush()
{
    CCriticalSectionLock hold(m_fileLock);
    // fflush passes the buffered bytes to the system; without an open file there is nothing to do,
    // and Commit still returns S_OK.
    if (m_file != nullptr)
        fflush(m_file);
}
