// VxMpeg2TS: the DirectShow transform filter that turns the H.264 camera's
// MPEG-2 transport stream into H.264 access units (PID 0x401). Its user
// takes every access unit through IGrabberSample's callback; the output pin
// delivers each one as an "AVC1" video sample as well.
#pragma once

#include <windows.h>
#include <unknwn.h>

// One access unit, beginning with its start code, on the streaming thread;
// the data is valid only during the call and the result is ignored.
typedef int(__stdcall* GrabberSampleCallback)(BYTE* data, int length);

// The filter's own interface. It has an identifier of its own: a client that
// asks for the system's sample grabber interface must not get this method table.
// {544F50E6-0F22-44F6-874F-25E5669CF584}
static const IID IID_IGrabberSample = { 0x544F50E6, 0x0F22, 0x44F6, { 0x87, 0x4F, 0x25, 0xE5, 0x66, 0x9C, 0xF5, 0x84 } };

struct IGrabberSample : public IUnknown
{
    // Stored for the whole process; null switches the calls off.
    virtual HRESULT STDMETHODCALLTYPE SetCallback(GrabberSampleCallback callback) = 0;
};

// {64EAD0AE-B100-4C22-9C08-CD146FC07B5B}
static const CLSID CLSID_VxMpeg2TS = { 0x64EAD0AE, 0xB100, 0x4C22, { 0x9C, 0x08, 0xCD, 0x14, 0x6F, 0xC0, 0x7B, 0x5B } };
// {65E7BC49-5276-4080-9074-40E6F59FF42F}
static const CLSID CLSID_VxMpeg2TSProperties = { 0x65E7BC49, 0x5276, 0x4080,
                                                 { 0x90, 0x74, 0x40, 0xE6, 0xF5, 0x9F, 0xF4, 0x2F } };
