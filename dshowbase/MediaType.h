// Media type helpers: AM_MEDIA_TYPE owns a CoTaskMem format block and a
// reference on pUnk, so copies must be deep and frees complete.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <amvideo.h>
#include <vfwmsgs.h>

// Frees the format block and pUnk of a media type (not the struct itself).
void FreeMediaTypeContent(AM_MEDIA_TYPE& type);
// Deep copy of src into dst (dst's old content is not freed).
HRESULT CopyMediaTypeContent(AM_MEDIA_TYPE& dst, const AM_MEDIA_TYPE& src);
// A CoTaskMem copy as enumerators and IAMStreamConfig hand out; nullptr when out of memory.
AM_MEDIA_TYPE* CreateMediaTypeCopy(const AM_MEDIA_TYPE& src);
// Frees a type from CreateMediaTypeCopy or from another component.
void DeleteMediaType(AM_MEDIA_TYPE* type);

// Whether full matches partial, where GUID_NULL in partial matches anything.
bool MediaTypeMatchesPartial(const AM_MEDIA_TYPE& full, const AM_MEDIA_TYPE* partial);
bool MediaTypesEqual(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b);

class CMediaType : public AM_MEDIA_TYPE
{
public:
    CMediaType();
    CMediaType(const AM_MEDIA_TYPE& other);
    CMediaType(const CMediaType& other);
    ~CMediaType();
    CMediaType& operator=(const AM_MEDIA_TYPE& other);
    CMediaType& operator=(const CMediaType& other);

    void Clear();
    // Allocates a zeroed format block of the given size; nullptr when out of memory.
    BYTE* AllocFormat(ULONG size);
    bool operator==(const CMediaType& other) const { return MediaTypesEqual(*this, other); }
    bool IsVideoInfo() const;
    const VIDEOINFOHEADER* VideoInfo() const;
};

// Bytes per line of an uncompressed DIB: padded to four bytes.
inline LONG DibStride(LONG width, int bitCount) { return ((width * bitCount + 31) / 32) * 4; }

// A VIDEOINFOHEADER type of uncompressed RGB (24 or 32 bits), bottom-up.
CMediaType MakeRgbVideoType(LONG width, LONG height, int bitCount, REFERENCE_TIME avgTimePerFrame);
// A VIDEOINFOHEADER type of another subtype (YUY2, MJPG …): biCompression is the FourCC.
CMediaType MakeVideoType(REFGUID subtype, DWORD fourcc, int bitCount, LONG width, LONG height, DWORD sizeImage,
                         REFERENCE_TIME avgTimePerFrame);
