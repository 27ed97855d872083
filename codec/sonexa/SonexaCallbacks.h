// The callback classes a caller of Sonexa derives from. Neither has data;
// the library keeps pointers to the caller's objects and never frees them.
#pragma once

#ifdef SONEXA_BUILDING
#  define SONEXA_API __declspec(dllexport)
#else
#  define SONEXA_API __declspec(dllimport)
#endif

class SONEXA_API Sonexa_transport
{
public:
    Sonexa_transport();
    Sonexa_transport(const Sonexa_transport& other);
    Sonexa_transport& operator=(const Sonexa_transport& other);

    // Slot order: OnCapturedData, then the destructor.
    // One call per captured buffer that coded to at least one byte, on the
    // device's callback thread; data is valid only during the call. level
    // runs from 0 to about 100.
    virtual void OnCapturedData(const char* data, unsigned long length, double level) = 0;
    virtual ~Sonexa_transport();
};

class SONEXA_API Sonexa_error
{
public:
    Sonexa_error();
    Sonexa_error(const Sonexa_error& other);
    Sonexa_error& operator=(const Sonexa_error& other);

    // Slot order: OnError, then the destructor.
    // 2: a capture buffer came back empty; capture stops re-queueing buffers.
    virtual void OnError(int code) = 0;
    virtual ~Sonexa_error();
};
