// Blendor.dll: mixes the G.711 A-law voices of several participants. A mixer
// wakes once per period, takes one frame from every voice, adds them and
// hands the mixed A-law frame to the caller's CBlendor_transport on its own
// thread. C calling convention, decorated (C++) names; strings are UTF-16.
#pragma once

#ifdef BLENDOR_BUILDING
#  define BLENDOR_API __declspec(dllexport)
#else
#  define BLENDOR_API __declspec(dllimport)
#endif

class BLENDOR_API CBlendor_transport
{
public:
    CBlendor_transport();
    CBlendor_transport(const CBlendor_transport& other);
    CBlendor_transport& operator=(const CBlendor_transport& other);

    // A mixed frame, on the mixer's thread while it holds the mixer's lock:
    // calls back into the same handle from here succeed.
    virtual void OnMixedData(char* data, int length) = 0;
};

BLENDOR_API void* Blendor_CreateHandle(const wchar_t* name, CBlendor_transport& transport, unsigned int periodMs);
BLENDOR_API void Blendor_DeleteHandle(void* handle);
BLENDOR_API void Blendor_AddVoice(void* handle, const wchar_t* id);
BLENDOR_API void Blendor_RemoveVoiceAt(void* handle, const wchar_t* id);
BLENDOR_API void Blendor_RemoveVoiceAll(void* handle);
BLENDOR_API void Blendor_PutData(void* handle, const wchar_t* id, char* data, int length);
