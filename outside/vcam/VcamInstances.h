// The camera instances the test camera DLL can register: each its own CLSID
// (a category's instance keys are per CLSID), served by one class factory.
// Shared by the DLL, its tests and the tests of the suite's camera code.
#pragma once

#include <windows.h>

#include <string>

struct VcamInstance
{
    const wchar_t* key;          // the name a test selects it by
    CLSID clsid;
    const wchar_t* friendlyName; // default; the configuration may change it
    const wchar_t* devicePath;   // default; the configuration may change it
    bool bindable;               // false: listed, but its CLSID has no server
    bool h264 = false;           // the Qel camera: TS output, also a kernel-streaming capture device
};

// {679023DD-8540-4FAA-AF09-B6675903A941}
constexpr CLSID CLSID_VcamRgb = {0x679023dd, 0x8540, 0x4faa, {0xaf, 0x09, 0xb6, 0x67, 0x59, 0x03, 0xa9, 0x41}};
// {F67416FE-A758-4B52-B040-E55383B8F4A9}
constexpr CLSID CLSID_VcamZed = {0xf67416fe, 0xa758, 0x4b52, {0xb0, 0x40, 0xe5, 0x53, 0x83, 0xb8, 0xf4, 0xa9}};
// {E2703DEC-7E4E-429B-B8CA-5A371BDB2191}
constexpr CLSID CLSID_VcamSkip = {0xe2703dec, 0x7e4e, 0x429b, {0xb8, 0xca, 0x5a, 0x37, 0x1b, 0xdb, 0x21, 0x91}};
// {CFD19D8F-16AC-4C55-A8E3-C6E021678455}
constexpr CLSID CLSID_VcamUnbindable = {0xcfd19d8f, 0x16ac, 0x4c55, {0xa8, 0xe3, 0xc6, 0xe0, 0x21, 0x67, 0x84, 0x55}};
// {64A1156B-707E-48AD-AAA6-10F1DF60F15D}
constexpr CLSID CLSID_VcamUpperPath = {0x64a1156b, 0x707e, 0x48ad, {0xaa, 0xa6, 0x10, 0xf1, 0xdf, 0x60, 0xf1, 0x5d}};
// {76239433-020D-4F76-83A7-4DDE2B12E7AE}
constexpr CLSID CLSID_VcamQel = {0x76239433, 0x020d, 0x4f76, {0x83, 0xa7, 0x4d, 0xde, 0x2b, 0x12, 0xe7, 0xae}};
// The camera's property page. {214A2148-4759-4FB2-9C79-090C01156A90}
constexpr CLSID CLSID_VcamPropertyPage = {0x214a2148, 0x4759, 0x4fb2, {0x9c, 0x79, 0x09, 0x0c, 0x01, 0x15, 0x6a, 0x90}};

// In the order a category lists them when all are registered.
inline const VcamInstance kVcamInstances[] = {
    {L"rgb", CLSID_VcamRgb, L"Test Camera",
     L"\\\\?\\usb#vid_1234&pid_0001&mi_00#7&1a2b3c4d&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global", true},
    {L"zed", CLSID_VcamZed, L"Test Zed Camera",
     L"\\\\?\\usb#vid_05a3&pid_9520&mi_00#7&2b3c4d5e&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global", true},
    {L"skip", CLSID_VcamSkip, L"Test Skip-Listed Camera",
     L"\\\\?\\usb#vid_1234&pid_0002&mi_00#7&3c4d5e6f&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global", true},
    {L"unbindable", CLSID_VcamUnbindable, L"Test Unbindable Camera",
     L"\\\\?\\usb#vid_1234&pid_0003&mi_00#7&4d5e6f70&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global", false},
    {L"upper", CLSID_VcamUpperPath, L"Test Upper-Case Path Camera",
     L"\\\\?\\USB#VID_636C&PID_9050&MI_00#7&5E6F7081&0&0000#{65E8773D-8F56-11D0-A3B9-00A0C9223196}\\GLOBAL", true},
    {L"qel", CLSID_VcamQel, L"Test Qel Camera",
     L"\\\\?\\usb#vid_636c&pid_9050&mi_00#7&6f708192&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global", true,
     true},
};
constexpr int kVcamInstanceCount = sizeof(kVcamInstances) / sizeof(kVcamInstances[0]);

inline const VcamInstance* FindVcamInstance(const std::wstring& key)
{
    for (const VcamInstance& instance : kVcamInstances)
        if (_wcsicmp(instance.key, key.c_str()) == 0)
            return &instance;
    return nullptr;
}

inline const VcamInstance* FindVcamInstance(REFCLSID clsid)
{
    for (const VcamInstance& instance : kVcamInstances)
        if (instance.clsid == clsid)
            return &instance;
    return nullptr;
}
