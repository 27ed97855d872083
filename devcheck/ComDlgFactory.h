// The device test wizard's COM class and interface, as its callers see them.
#pragma once

#include <windows.h>
#include <oaidl.h>

// {7852A8F3-5386-400E-9463-1F829893C407}
static const CLSID CLSID_ComDlgFactory = {0x7852A8F3, 0x5386, 0x400E, {0x94, 0x63, 0x1F, 0x82, 0x98, 0x93, 0xC4, 0x07}};
// {E2CB608B-404E-4642-A839-9D3B72436966}
static const IID IID_IComDlgFactory = {0xE2CB608B, 0x404E, 0x4642, {0xA8, 0x39, 0x9D, 0x3B, 0x72, 0x43, 0x69, 0x66}};

// A dual interface; CheckDevice is its first method after the dispatch ones.
struct IComDlgFactory : public IDispatch
{
    // Shows the wizard modally with the given choices, writes every in/out
    // value back (the auto option as 0 or 1) and returns the chosen camera's
    // name as a new string the caller frees. S_OK when the user confirmed,
    // S_FALSE otherwise. Volumes are 0..255; vdType and language are not read.
    virtual HRESULT STDMETHODCALLTYPE CheckDevice(LONG* cameraIndex, BSTR* cameraName, LONG* cameraWidth,
                                                  LONG* cameraHeight, LONG* soundInput, LONG* soundOutput,
                                                  LONG* micVolume, LONG* speakerVolume, SHORT* autoOption,
                                                  SHORT vdType, SHORT languageId) = 0;
};
