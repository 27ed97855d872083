// Device events as plain data: the device instance identifier named by a
// device interface broadcast, and the values listeners hear for a rescan's
// change value. No Windows header.
#pragma once

#include <string>

// "\\?\USB#VID_1234&PID_0001#5&2f3a&0&1#{a5dcbf10-...}" names the device
// instance "USB\VID_1234&PID_0001\5&2F3A&0&1". False when the name is too
// short or too long or does not have that shape.
bool DeviceInstanceIdFromInterfaceName(const wchar_t* name, std::wstring& instanceId);

// OnCameraChange's value for a camera list change value: 0 another camera,
// 1 more cameras, -1 fewer cameras.
int CameraChangeDelta(int change);

// OnAudioDeviceChange's values for the sound lists' change bits.
struct AudioChangeDeltas
{
    bool inputChanged;
    int inputChange;
    bool outputChanged;
    int outputChange;
};
AudioChangeDeltas AudioDeviceChangeDeltas(int change);
