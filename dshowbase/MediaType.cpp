/*
 * Copies, frees, compares and builds DirectShow media types, each of which owns its format block
 * and its pUnk reference. CopyMediaTypeContent and FreeMediaTypeContent carry those ownership
 * rules, and the heap helpers and CMediaType build on the pair. A CMediaType starts out zeroed and
 * falls back to zero when a copy fails, so its destructor can free it in either case.
 */
#include "dshowbase/MediaType.h"

#include <uuids.h>

#include <string.h>

// The cleared fields make a second call on the same structure harmless; the GUIDs and flags keep
// their values.
void FreeMediaTypeContent(AM_MEDIA_TYPE& type)
{
    if (type.cbFormat != 0 || type.pbFormat != nullptr)
        CoTaskMemFree(type.pbFormat);
    type.cbFormat = 0;
    type.pbFormat = nullptr;
    if (type.pUnk != nullptr) {
        type.pUnk->Release();
        type.pUnk = nullptr;
    }
}

HRESULT CopyMediaTypeContent(AM_MEDIA_TYPE& dst, const AM_MEDIA_TYPE& src)
{
    // This also copies src's two pointers, which dst does not own yet: pbFormat is replaced by a
    // new block below, and pUnk gets its own reference at the end.
    dst = src;
    dst.pbFormat = nullptr;
    if (src.cbFormat != 0 && src.pbFormat != nullptr) {
        dst.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(src.cbFormat));
        if (dst.pbFormat == nullptr) {
            // No reference has been taken yet, so a later free of dst must not find this pointer
            // and release src's.
            dst.cbFormat = 0;
            dst.pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        memcpy(dst.pbFormat, src.pbFormat, src.cbFormat);
    } else {
        dst.cbFormat = 0;
    }
    if (dst.pUnk != nullptr)
        dst.pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaTypeCopy(const AM_MEDIA_TYPE& src)
{
    auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (type == nullptr)
        return nullptr;
    if (FAILED(CopyMediaTypeContent(*type, src))) {
        CoTaskMemFree(type);
        return nullptr;
    }
    return type;
}

void DeleteMediaType(AM_MEDIA_TYPE* type)
{
    if (type == nullptr)
        return;
    FreeMediaTypeContent(*type);
    CoTaskMemFree(type);
}

bool MediaTypeMatchesPartial(const AM_MEDIA_TYPE& full, const AM_MEDIA_TYPE* partial)
{
    if (partial == nullptr)
        return true;
    if (partial->majortype != GUID_NULL && partial->majortype != full.majortype)
        return false;
    if (partial->subtype != GUID_NULL && partial->subtype != full.subtype)
        return false;
    if (partial->formattype != GUID_NULL) {
        if (partial->formattype != full.formattype || partial->cbFormat != full.cbFormat)
            return false;
        if (full.cbFormat != 0 && memcmp(partial->pbFormat, full.pbFormat, full.cbFormat) != 0)
            return false;
    }
    return true;
}

bool MediaTypesEqual(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b)
{
    // Only the GUIDs and the format block count; lSampleSize, the two flags and pUnk may differ.
    if (a.majortype != b.majortype || a.subtype != b.subtype || a.formattype != b.formattype ||
        a.cbFormat != b.cbFormat)
        return false;
    return a.cbFormat == 0 || memcmp(a.pbFormat, b.pbFormat, a.cbFormat) == 0;
}

CMediaType::CMediaType()
{
    memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE));
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& other)
{
    if (FAILED(CopyMediaTypeContent(*this, other)))
        memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE));
}

// The cast selects the AM_MEDIA_TYPE constructor; without it this constructor would delegate to
// itself.
CMediaType::CMediaType(const CMediaType& other) : CMediaType(static_cast<const AM_MEDIA_TYPE&>(other)) {}

CMediaType::~CMediaType()
{
    FreeMediaTypeContent(*this);
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& other)
{
    if (&other != this) {
        // The copy is finished before the old content is freed, so other may still refer to this
        // object's block. If memory runs out, the object ends up empty.
        AM_MEDIA_TYPE copy;
        if (FAILED(CopyMediaTypeContent(copy, other)))
            memset(&copy, 0, sizeof(copy));
        FreeMediaTypeContent(*this);
        static_cast<AM_MEDIA_TYPE&>(*this) = copy;
    }
    return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& other)
{
    return *this = static_cast<const AM_MEDIA_TYPE&>(other);
}

void CMediaType::Clear()
{
    FreeMediaTypeContent(*this);
    memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE));
}

// Frees the old block first, so pointers from an earlier AllocFormat or VideoInfo are dead
// afterwards, even when the new allocation fails.
BYTE* CMediaType::AllocFormat(ULONG size)
{
    if (pbFormat != nullptr)
        CoTaskMemFree(pbFormat);
    pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(size));
    cbFormat = pbFormat != nullptr ? size : 0;
    if (pbFormat != nullptr)
        memset(pbFormat, 0, size);
    return pbFormat;
}

bool CMediaType::IsVideoInfo() const
{
    return formattype == FORMAT_VideoInfo && cbFormat >= sizeof(VIDEOINFOHEADER) && pbFormat != nullptr;
}

const VIDEOINFOHEADER* CMediaType::VideoInfo() const
{
    return IsVideoInfo() ? reinterpret_cast<const VIDEOINFOHEADER*>(pbFormat) : nullptr;
}

CMediaType MakeVideoType(REFGUID subtype, DWORD fourcc, int bitCount, LONG width, LONG height, DWORD sizeImage,
                         REFERENCE_TIME avgTimePerFrame)
{
    CMediaType type;
    type.majortype = MEDIATYPE_Video;
    type.subtype = subtype;
    type.formattype = FORMAT_VideoInfo;
    type.bFixedSizeSamples = TRUE;
    type.bTemporalCompression = FALSE;
    type.lSampleSize = sizeImage;
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormat(sizeof(VIDEOINFOHEADER)));
    if (info == nullptr)
        return CMediaType();
    info->AvgTimePerFrame = avgTimePerFrame;
    // Times are in 100 ns units: 614400 bytes every 400000 units (25 frames per second) give
    // 122880000 bits per second. Widening to 64 bits comes first because the product exceeds 32
    // bits.
    if (avgTimePerFrame > 0)
        info->dwBitRate = static_cast<DWORD>(static_cast<ULONGLONG>(sizeImage) * 8 * 10000000 / avgTimePerFrame);
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = static_cast<WORD>(bitCount);
    info->bmiHeader.biCompression = fourcc;
    info->bmiHeader.biSizeImage = sizeImage;
    return type;
}

CMediaType MakeRgbVideoType(LONG width, LONG height, int bitCount, REFERENCE_TIME avgTimePerFrame)
{
    const GUID& subtype = bitCount == 32 ? MEDIASUBTYPE_RGB32 : MEDIASUBTYPE_RGB24;
    // A negative height marks a top-down image, so only its magnitude counts here: 5 x -10 at 24
    // bits has a stride of 16 and a size of 160. biHeight keeps the sign.
    DWORD size = static_cast<DWORD>(DibStride(width, bitCount) * (height < 0 ? -height : height));
    return MakeVideoType(subtype, BI_RGB, bitCount, width, height, size, avgTimePerFrame);
}
