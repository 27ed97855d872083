// Description-only Video for Windows drivers: one driver registered under
// several handlers, each with the description of a codec the suite looks
// for by name. Its "compression" copies the frame through.
#include <windows.h>

#include <vfw.h>

#include <string.h>

namespace {

// A pointer to one of these entries is the driver's instance value: DRV_OPEN returns it and later
// messages bring it back as id. The entries are static, so DRV_CLOSE has nothing to free.
struct Known
{
    DWORD handler;
    const wchar_t* name;
    const wchar_t* description;
};

// Handlers must be in upper case here, because Find folds only the requested code before
// comparing.
const Known kKnown[] = {
    {mmioFOURCC('D', 'I', 'V', '3'), L"DivX 3 Low", L"DivX ;-) MPEG-4 Low-Motion"},
    {mmioFOURCC('D', 'I', 'V', '4'), L"DivX 3 Fast", L"DivX ;-) MPEG-4 Fast-Motion"},
};

DWORD Upper(DWORD fourcc)
{
    DWORD out = 0;
    for (int i = 0; i < 4; ++i) {
        DWORD c = (fourcc >> (8 * i)) & 0xFF;
        // Only ASCII letters change: 'd' (0x64) becomes 'D' (0x44), while the '3' in "div3" stays,
        // giving "DIV3".
        if (c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        out |= c << (8 * i);
    }
    return out;
}

const Known* Find(DWORD handler)
{
    for (const Known& k : kKnown)
        if (k.handler == Upper(handler))
            return &k;
    return nullptr;
}

LRESULT GetInfo(const Known* known, ICINFO* info, DWORD size)
{
    // A null or short buffer is left untouched; the caller learns the size it needs from the
    // result.
    if (info == nullptr || size < sizeof(ICINFO))
        return sizeof(ICINFO);
    memset(info, 0, sizeof(ICINFO));
    info->dwSize = sizeof(ICINFO);
    info->fccType = ICTYPE_VIDEO;
    info->fccHandler = known->handler;
    info->dwVersion = 1;
    info->dwVersionICM = ICVERSION;
    // The limits are the lengths of the ICINFO arrays and include the terminating null.
    lstrcpynW(info->szName, known->name, 16);
    lstrcpynW(info->szDescription, known->description, 128);
    return sizeof(ICINFO);
}

}  // namespace

extern "C" LRESULT WINAPI DriverProc(DWORD_PTR id, HDRVR driver, UINT message, LPARAM lParam1, LPARAM lParam2)
{
    const Known* known = reinterpret_cast<const Known*>(id);
    switch (message) {
    case DRV_LOAD:
    case DRV_FREE:
    case DRV_ENABLE:
    case DRV_DISABLE:
    case DRV_CLOSE:
        return 1;
    case DRV_OPEN: {
        ICOPEN* open = reinterpret_cast<ICOPEN*>(lParam2);
        if (open == nullptr)
            return 1;  // opened as a plain driver
        const Known* k = Find(open->fccHandler);
        // A zero type is accepted as video. Both sides are folded because ICTYPE_VIDEO is itself
        // lower case.
        if (k == nullptr || (open->fccType != 0 && Upper(open->fccType) != Upper(ICTYPE_VIDEO))) {
            open->dwError = ICERR_UNSUPPORTED;
            return 0;
        }
        open->dwError = ICERR_OK;
        return reinterpret_cast<LRESULT>(k);
    }
    case DRV_QUERYCONFIGURE:
        return 0;
    case ICM_GETINFO:
        return known != nullptr ? GetInfo(known, reinterpret_cast<ICINFO*>(lParam1), DWORD(lParam2)) : 0;
    case ICM_COMPRESS_QUERY:
    case ICM_COMPRESS_BEGIN:
    case ICM_COMPRESS_END:
        return ICERR_OK;
    case ICM_COMPRESS_GET_FORMAT: {
        const BITMAPINFOHEADER* in = reinterpret_cast<const BITMAPINFOHEADER*>(lParam1);
        BITMAPINFOHEADER* out = reinterpret_cast<BITMAPINFOHEADER*>(lParam2);
        if (out == nullptr)
            return sizeof(BITMAPINFOHEADER);
        *out = *in;
        // Only the compression tag changes; size and depth stay true because the pixels are copied
        // unaltered.
        out->biCompression = known != nullptr ? known->handler : in->biCompression;
        return ICERR_OK;
    }
    case ICM_COMPRESS_GET_SIZE: {
        const BITMAPINFOHEADER* in = reinterpret_cast<const BITMAPINFOHEADER*>(lParam1);
        // Uncompressed formats may leave biSizeImage at zero, so four bytes a pixel are assumed:
        // 640x480 gives 1,228,800. A top-down bitmap has a negative height, hence labs.
        return in != nullptr ? LRESULT(in->biSizeImage ? in->biSizeImage : in->biWidth * 4 * labs(in->biHeight)) : 0;
    }
    case ICM_COMPRESS: {
        ICCOMPRESS* c = reinterpret_cast<ICCOMPRESS*>(lParam1);
        DWORD size = c->lpbiInput->biSizeImage;
        memcpy(c->lpOutput, c->lpInput, size);
        c->lpbiOutput->biSizeImage = size;
        // Each frame is a whole copy that depends on no other, so it is marked as a key frame.
        if (c->lpdwFlags != nullptr)
            *c->lpdwFlags = AVIIF_KEYFRAME;
        return ICERR_OK;
    }
    }
    // Compressor messages not handled above lie in this range and must not reach DefDriverProc.
    if (message >= DRV_USER)
        return ICERR_UNSUPPORTED;
    return DefDriverProc(id, driver, message, lParam1, lParam2);
}
