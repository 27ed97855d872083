// The device test wizard's COM class and interface, as the wizard component
// and its callers see them (the type library declares the same interface).
#pragma once

#include <windows.h>
#include <oaidl.h>

// {7852A8F3-5386-400E-9463-1F829893C407}
static const CLSID CLSID_ComDlgFactory = {0x7852A8F3, 0x5386, 0x400E, {0x94, 0x63, 0x1F, 0x82, 0x98, 0x93, 0xC4, 0x07}};
// {E2CB608B-404E-4642-A839-9D3B72436966}
static const IID IID_IComDlgFactory = {0xE2CB608B, 0x404E, 0x4642, {0xA8, 0x39, 0x9D, 0x3B, 0x72, 0x43, 0x69, 0x66}};
// The type library ProbenixLib 1.0. {85A04833-4BF7-45F4-9443-35A99035984A}
static const GUID LIBID_ProbenixLib = {0x85A04833, 0x4BF7, 0x45F4, {0x94, 0x43, 0x35, 0xA9, 0x90, 0x35, 0x98, 0x4A}};

// A dual interface: CheckDevice (dispatch identifier 1) and CheckDevice2 (2)
// follow the dispatch methods.
//
// Each shows the wizard modally with the given choices and writes every
// in/out value back, whatever the user did: the auto option as 0 or 1, the
// volumes on 0..255 (values outside are taken as the nearest end), and in
// cameraName a new string the caller frees (a string passed in is freed
// first). S_OK when the user confirmed, S_FALSE otherwise. CheckDevice does
// not read the name passed in; CheckDevice2 starts from it and also takes
// the frame rate. vdType is not read; the wizard speaks the language given
// (a language identifier such as 1042) when it has texts in it, else the
// calling thread's.
struct IComDlgFactory : public IDispatch
{
    virtual HRESULT STDMETHODCALLTYPE CheckDevice(LONG* cameraIndex, BSTR* cameraName, LONG* cameraWidth,
                                                  LONG* cameraHeight, LONG* soundInput, LONG* soundOutput,
                                                  LONG* micVolume, LONG* speakerVolume, SHORT* autoOption,
                                                  SHORT vdType, SHORT languageId) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckDevice2(LONG* cameraIndex, BSTR* cameraName, LONG* cameraWidth,
                                                   LONG* cameraHeight, LONG* cameraFrame, LONG* soundInput,
                                                   LONG* soundOutput, LONG* micVolume, LONG* speakerVolume,
                                                   SHORT* autoOption, SHORT vdType, SHORT languageId) = 0;
};
__CRT_UUID_DECL(IComDlgFactory, 0xE2CB608B, 0x404E, 0x4642, 0xA8, 0x39, 0x9D, 0x3B, 0x72, 0x43, 0x69, 0x66)
