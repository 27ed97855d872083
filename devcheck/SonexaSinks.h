// Where the wizard's wave-in recorder hands its buffers and its errors.
#pragma once

class Sonexa_transport
{
public:
    virtual ~Sonexa_transport() {}
    // A recorded block and its level in percent; the data is valid during the call.
    virtual void OnCapturedData(const char* data, unsigned long length, double level) = 0;
};

class Sonexa_error
{
public:
    virtual ~Sonexa_error() {}
    // -1: a buffer came back from the device without recorded bytes.
    virtual void OnError(int code) = 0;
};
