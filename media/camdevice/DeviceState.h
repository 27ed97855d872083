// A device list that can be told of a device arrival or removal. Both
// operations rescan the list (under its lock) and then tell every registered
// Device_Change listener of a change; the detection window holds the two
// lists as its receivers but does not call them (see CDeviceDetect).
#pragma once

class CDeviceState
{
public:
    virtual void OnDeviceArrival() = 0;
    virtual void OnDeviceRemoval() = 0;

protected:
    ~CDeviceState() = default;
};
