// The listener base class of RuvoCamDevice.dll, shared by the library and
// every module that derives a listener from it.
//
// An object made by the default constructor is entered in the library's
// process-wide listener registry, in construction order, until it is
// destroyed; a copy is not entered. The registry has no lock: listeners are
// made and destroyed on one thread at a time.
//
// The operations are a listener's side of a device change: OnCameraChange
// gets 0 (another camera), 1 (more cameras) or -1 (fewer cameras);
// OnAudioDeviceChange gets, for input and then output, whether that
// direction changed and 0, 1 or -1 in the same sense. The library calls
// them on every registered object after a rescan that found a change.
//
// Exported with C++ linkage (GCC's ABI): only modules built with the
// suite's toolchain can derive from it.
#pragma once

#ifdef RUVOCAMDEVICE_BUILDING
#  define RUVOCAMDEVICE_DECL __declspec(dllexport)
#else
#  define RUVOCAMDEVICE_DECL __declspec(dllimport)
#endif

class RUVOCAMDEVICE_DECL Device_Change
{
public:
    Device_Change();
    Device_Change(const Device_Change& other);
    virtual ~Device_Change();
    Device_Change& operator=(const Device_Change& other);

    virtual void OnCameraChange(char change) = 0;
    virtual void OnAudioDeviceChange(bool inputChanged, char inputChange, bool outputChanged, char outputChange) = 0;
};
