// Test-only: what the dshowbase test filters saw, read back by the test
// through a private interface (the filters run in the test's process).
#pragma once

#include <windows.h>
#include <strmif.h>

struct DshowTestRecord
{
    HRESULT timeResult;       // GetTime's result
    REFERENCE_TIME start;
    REFERENCE_TIME stop;
    long length;              // actual data length
    DWORD checksum;           // FNV-1a over the data
    BOOL syncPoint;
};

// {0164EF85-67FC-465A-B094-8D00B4461AC6}
static const IID IID_IDshowTestProbe = {0x0164ef85, 0x67fc, 0x465a, {0xb0, 0x94, 0x8d, 0x00, 0xb4, 0x46, 0x1a, 0xc6}};

class IDshowTestProbe : public IUnknown
{
public:
    virtual HRESULT STDMETHODCALLTYPE GetRecordCount(long* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRecord(long index, DshowTestRecord* record) = 0;
    // The allocator agreed on the filter's output pin.
    virtual HRESULT STDMETHODCALLTYPE GetOutputAllocator(ALLOCATOR_PROPERTIES* props, BOOL* sharedWithInput) = 0;
};

// {9AA3363F-E1B1-42FB-97EB-619ED8D66B36}
static const CLSID CLSID_DshowTestSource = {0x9aa3363f, 0xe1b1, 0x42fb, {0x97, 0xeb, 0x61, 0x9e, 0xd8, 0xd6, 0x6b, 0x36}};
// {17F53645-9AD7-4EDA-91B6-2E9A92FE51D8}
static const CLSID CLSID_DshowTestInPlace = {0x17f53645, 0x9ad7, 0x4eda, {0x91, 0xb6, 0x2e, 0x9a, 0x92, 0xfe, 0x51, 0xd8}};
// {C90F75FE-6AAC-4A86-934F-02D071098790}
static const CLSID CLSID_DshowTestCopy = {0xc90f75fe, 0x6aac, 0x4a86, {0x93, 0x4f, 0x02, 0xd0, 0x71, 0x09, 0x87, 0x90}};
// Media subtype of the test stream. {9E02031A-D00F-470A-9E42-79B95D12895D}
static const GUID MEDIASUBTYPE_DshowTest = {0x9e02031a, 0xd00f, 0x470a, {0x9e, 0x42, 0x79, 0xb9, 0x5d, 0x12, 0x89, 0x5d}};

// What the test source sends: frame n of kTestFrames.
constexpr int kTestFrames = 24;
constexpr REFERENCE_TIME kTestFrameTime = 100000;   // 10 ms
constexpr long kTestBufferSize = 2048;
inline long TestFrameLength(int n) { return 1000 + 37 * n; }
inline BYTE TestFrameByte(int n, long i) { return static_cast<BYTE>(n * 31 + i * 7); }
inline bool TestFrameIsSyncPoint(int n) { return n % 5 == 0; }
// The in-place test filter turns every byte with this mask; the copy filter adds one.
constexpr BYTE kInPlaceMask = 0x5A;

inline DWORD TestChecksum(const BYTE* data, long length)
{
    DWORD hash = 2166136261u;
    for (long i = 0; i < length; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return hash;
}
