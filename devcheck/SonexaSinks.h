// Where the wizard's wave-in recorder hands its buffers and its errors.
#pragma once

// The operation comes before the destructor, as in the speech library's
// classes of the same names (the wizard does not link that library).
class Sonexa_transport
{
public:
    // A recorded block and its level in percent; the data is valid during the call.
    virtual void OnCapturedData(const char* data, unsigned long length, double level) = 0;
    virtual ~Sonexa_transport() {}
};

class Sonexa_error
{
public:
    // -1: a buffer came back from the device without recorded bytes.
    virtual void OnError(int code) = 0;
    virtual ~Sonexa_error() {}
};
