// The capture kit VidCapture: lists the video input devices of DirectShow,
// opens one and lists its capture sizes. Linked into its caller (a static
// library, C++ linkage, built with the suite's toolchain).
//
// Every operation that can fail returns a negative number on failure and 0
// or more on success.
//
// Devices and formats are numbered in reverse: device entry 0 is the device
// the system enumerated last, format entry 0 the last capability of the
// open device. Device names are ANSI text in the process's ANSI code page
// (the "Description" property, else "FriendlyName"); characters that page
// cannot express are lost. A device with neither property is not listed.
//
// One object is used by one thread at a time, the thread that initialised it,
// and must be released on that thread: it holds that thread's COM
// initialisation.
#ifndef OUTSIDE_VIDCAPTURE_H
#define OUTSIDE_VIDCAPTURE_H

#include <objidl.h>

class CVidCaptureImpl;

class CVidCapture
{
public:
    enum { ErrorFailed = -1, ErrorNoDevice = -2, ErrorRange = -3, ErrorNotOpen = -4 };

    CVidCapture();
    ~CVidCapture();  // releases everything, as Release does
    CVidCapture(const CVidCapture&) = delete;
    CVidCapture& operator=(const CVidCapture&) = delete;

    // Starts COM on the calling thread for the multithreaded apartment (a
    // thread already in another apartment is accepted), makes the filter
    // graph and lists the video input devices. ErrorNoDevice when there is
    // none.
    int Initialize();

    int GetDeviceCount() const;
    // Name (cut to fit, always terminated) and the device's moniker, which the
    // caller releases. Either out-pointer may be null.
    int GetDeviceEntry(int device, char* name, int nameSize, IMoniker** moniker) const;

    // Binds the device, adds it to the graph and reads the FORMAT_VideoInfo
    // capabilities of its first unconnected output pin. Closes a device that
    // was open before.
    int OpenDevice(int device);
    int GetFormatCount() const;  // ErrorNotOpen without an open device
    int GetFormat(int format, int* width, int* height) const;
    int CloseDevice();

    bool IsRunning() const;
    bool HasDevice() const;
    int Stop();
    // Stops, closes the device, drops the graph and the device list, and ends
    // the COM initialisation that Initialize made. The object can be
    // initialised again afterwards.
    void Release();

private:
    CVidCaptureImpl* m_impl;
};

#endif
