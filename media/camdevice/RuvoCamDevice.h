// The exported functions of RuvoCamDevice.dll: the camera list, the sound
// device lists and their refresh.
//
// C++ linkage (GCC's ABI), so that the two RuvoCamDevice_GetDeciveName
// functions are overloads. Cameras are named by their device index (their
// place in the system's enumeration of video input devices) or by their
// display index (their place in the list). The lists are empty until the
// first RuvoCamDevice_Refresh. Returned text points into the library's lists
// and stays valid until a refresh replaces that list: copy it at once.
#pragma once

#include "media/camdevice/Device_Change.h"

RUVOCAMDEVICE_DECL void RuvoCamDevice_Refresh();

RUVOCAMDEVICE_DECL int RuvoCamDevice_GetCount();
RUVOCAMDEVICE_DECL const wchar_t* RuvoCamDevice_GetDeciveName(int deviceIndex);
RUVOCAMDEVICE_DECL const wchar_t* RuvoCamDevice_GetDeciveName(int displayIndex, int& deviceIndex);
RUVOCAMDEVICE_DECL const wchar_t* RuvoCamDevice_GetDecivePath(int deviceIndex);
RUVOCAMDEVICE_DECL int RuvoCamDevice_GetDeciveIndex(const wchar_t* name);
RUVOCAMDEVICE_DECL int RuvoCamDevice_GetResCount(int deviceIndex);
RUVOCAMDEVICE_DECL int RuvoCamDevice_GetRes(int deviceIndex, int position, int& width, int& height);

RUVOCAMDEVICE_DECL int RuvoCamDevice_GetInputDeviceCount();
RUVOCAMDEVICE_DECL const wchar_t* RuvoCamDevice_GetInputDeviceCaps(int position, int& id);
RUVOCAMDEVICE_DECL int RuvoCamDevice_GetInputDeviceIndex(const wchar_t* name);
RUVOCAMDEVICE_DECL int RuvoCamDevice_GetInputDeviceNameByID(int device, wchar_t* buffer, unsigned bufferSize);

RUVOCAMDEVICE_DECL int RuvoCamDevice_GetOutputDeviceCount();
RUVOCAMDEVICE_DECL const wchar_t* RuvoCamDevice_GetOutputDeviceCaps(int position, int& id);
RUVOCAMDEVICE_DECL int RuvoCamDevice_GetOutputDeviceIndex(const wchar_t* name);
RUVOCAMDEVICE_DECL int RuvoCamDevice_GetOutputDeviceNameByID(int device, wchar_t* buffer, unsigned bufferSize);
