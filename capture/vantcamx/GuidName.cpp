/*
 * Translates a GUID into its DirectShow name by searching one table for media types, subtypes and
 * format types alike. A GUID that is not in the table is written out by GuidText, so the caller
 * gets a readable text either way. The table is constant and the result is a new string, so
 * lookups share no changing state.
 */
#include "capture/vantcamx/GuidName.h"

#include <uuids.h>

#include "capture/vantcamx/CaptureText.h"

namespace {

// Not declared by MinGW's uuids.h.
constexpr GUID kMediaTypeMpeg2Pes = {0xe06d8020, 0xdb46, 0x11cf, {0xb4, 0xd1, 0x00, 0x80, 0x5f, 0x6c, 0xbb, 0xea}};
// Differs from the GUID above in its first field alone, e06d80e3 against e06d8020, so a slip in
// those digits would give one the other's name.
constexpr GUID kFormatMpeg2Video = {0xe06d80e3, 0xdb46, 0x11cf, {0xb4, 0xd1, 0x00, 0x80, 0x5f, 0x6c, 0xbb, 0xea}};

// Holds pointers, not copies: the SDK's GUIDs and the two constants above are objects with static
// lifetime, so the addresses stay valid as long as the table does.
struct NamedGuid
{
    const GUID* guid;
    const char* name;
};

// The texts are results that callers see, not just labels. Additions such as "(DV)" or
// "(NoTimeStamp)" and the blank at the end of "MEDIASUBTYPE_RGB1 " belong to them, and the tests
// expect them exactly so. A new GUID needs only a row here; if one were listed twice, the first
// row would win.
const NamedGuid kNames[] = {
    {&MEDIATYPE_AnalogAudio, "MEDIATYPE_AnalogAudio"},
    {&MEDIATYPE_AnalogVideo, "MEDIATYPE_AnalogVideo"},
    {&MEDIATYPE_Audio, "MEDIATYPE_Audio"},
    {&MEDIATYPE_AUXLine21Data, "MEDIATYPE_AUXLine21Data(CC)"},
    {&MEDIATYPE_File, "MEDIATYPE_File(CC)"},
    {&MEDIATYPE_Interleaved, "MEDIATYPE_Interleaved(DV)"},
    {&MEDIATYPE_Midi, "MEDIATYPE_Midi"},
    {&kMediaTypeMpeg2Pes, "MEDIATYPE_MPEG2_PES(DVD)"},
    {&MEDIATYPE_ScriptCommand, "MEDIATYPE_ScriptCommand(CC)"},
    {&MEDIATYPE_Stream, "MEDIATYPE_Stream(NoTimeStamp)"},
    {&MEDIATYPE_Text, "MEDIATYPE_Text"},
    {&MEDIATYPE_Timecode, "MEDIATYPE_Timecode"},
    {&MEDIATYPE_Video, "MEDIATYPE_Video"},
    {&MEDIASUBTYPE_YVU9, "MEDIASUBTYPE_YVU9"},
    {&MEDIASUBTYPE_Y411, "MEDIASUBTYPE_Y411"},
    {&MEDIASUBTYPE_Y41P, "MEDIASUBTYPE_Y41P"},
    {&MEDIASUBTYPE_YUY2, "MEDIASUBTYPE_YUY2"},
    {&MEDIASUBTYPE_YVYU, "MEDIASUBTYPE_YVYU"},
    {&MEDIASUBTYPE_UYVY, "MEDIASUBTYPE_UYVY"},
    {&MEDIASUBTYPE_IYUV, "MEDIASUBTYPE_IYUV"},
    {&MEDIASUBTYPE_Y211, "MEDIASUBTYPE_Y211"},
    {&MEDIASUBTYPE_CLJR, "MEDIASUBTYPE_CLJR"},
    {&MEDIASUBTYPE_IF09, "MEDIASUBTYPE_IF09"},
    {&MEDIASUBTYPE_CPLA, "MEDIASUBTYPE_CPLA"},
    {&MEDIASUBTYPE_MJPG, "MEDIASUBTYPE_MJPG"},
    {&MEDIASUBTYPE_TVMJ, "MEDIASUBTYPE_TVMJ"},
    {&MEDIASUBTYPE_WAKE, "MEDIASUBTYPE_WAKE"},
    {&MEDIASUBTYPE_CFCC, "MEDIASUBTYPE_CFCC"},
    {&MEDIASUBTYPE_IJPG, "MEDIASUBTYPE_IJPG"},
    {&MEDIASUBTYPE_Plum, "MEDIASUBTYPE_Plum"},
    {&MEDIASUBTYPE_RGB1, "MEDIASUBTYPE_RGB1 "},
    {&MEDIASUBTYPE_RGB4, "MEDIASUBTYPE_RGB4"},
    {&MEDIASUBTYPE_RGB8, "MEDIASUBTYPE_RGB8"},
    {&MEDIASUBTYPE_RGB565, "MEDIASUBTYPE_RGB565"},
    {&MEDIASUBTYPE_RGB555, "MEDIASUBTYPE_RGB555"},
    {&MEDIASUBTYPE_RGB24, "MEDIASUBTYPE_RGB24"},
    {&MEDIASUBTYPE_RGB32, "MEDIASUBTYPE_RGB32"},
    {&MEDIASUBTYPE_ARGB32, "MEDIASUBTYPE_ARGB32"},
    {&MEDIASUBTYPE_Overlay, "MEDIASUBTYPE_Overlay"},
    {&MEDIASUBTYPE_QTMovie, "MEDIASUBTYPE_QTMovie"},
    {&MEDIASUBTYPE_QTRpza, "MEDIASUBTYPE_QTRpza"},
    {&MEDIASUBTYPE_QTSmc, "MEDIASUBTYPE_QTSmc"},
    {&MEDIASUBTYPE_QTRle, "MEDIASUBTYPE_QTRle"},
    {&MEDIASUBTYPE_QTJpeg, "MEDIASUBTYPE_QTJpeg"},
    {&MEDIASUBTYPE_dvsd, "MEDIASUBTYPE_dvsd"},
    {&MEDIASUBTYPE_dvhd, "MEDIASUBTYPE_dvhd"},
    {&MEDIASUBTYPE_dvsl, "MEDIASUBTYPE_dvsl"},
    {&MEDIASUBTYPE_MPEG1Packet, "MEDIASUBTYPE_MPEG1Packet"},
    {&MEDIASUBTYPE_MPEG1Payload, "MEDIASUBTYPE_MPEG1Payload"},
    {&MEDIASUBTYPE_VPVideo, "MEDIASUBTYPE_VPVideo"},
    {&MEDIASUBTYPE_VPVBI, "MEDIASUBTYPE_VPVBI"},
    {&FORMAT_None, "FORMAT_None"},
    {&FORMAT_MPEGVideo, "FORMAT_MPEGVideo"},
    {&kFormatMpeg2Video, "FORMAT_MPEG2Video"},
    {&FORMAT_VideoInfo, "FORMAT_VideoInfo"},
    {&FORMAT_VideoInfo2, "FORMAT_VideoInfo2"},
    {&FORMAT_WaveFormatEx, "FORMAT_WaveFormatEx"},
};

}  // namespace

// Compares GUID values rather than addresses, so a caller's own copy of a GUID is found as well.
// The search is linear, which is cheap for a table of this size.
std::string GuidName(REFGUID guid)
{
    for (const NamedGuid& named : kNames)
        if (*named.guid == guid)
            return named.name;
    return GuidText(guid.Data1, guid.Data2, guid.Data3, guid.Data4);
}
