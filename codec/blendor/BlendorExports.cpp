// The exported functions of Blendor.dll.
#include "codec/blendor/Blendor.h"
#include "codec/blendor/MixerHandler.h"

#include <new>

using blendor::CMixerHandler;

namespace {

CMixerHandler* Handler(void* handle)
{
    return static_cast<CMixerHandler*>(handle);
}

}  // namespace

// The caller owns the handle and must keep transport alive until the handle is deleted, because
// the handler stores only its address.
void* Blendor_CreateHandle(const wchar_t* name, CBlendor_transport& transport, unsigned int periodMs)
{
    CMixerHandler* handler = new (std::nothrow) CMixerHandler(name, transport, periodMs);
    // Start fails when no thread can be created; the destructor then has nothing to join.
    if (handler != nullptr && !handler->Start()) {
        delete handler;
        return nullptr;
    }
    return handler;
}

// Deleting null does nothing. Otherwise the destructor stops and joins the mixing thread, so no
// callback follows the return.
void Blendor_DeleteHandle(void* handle)
{
    delete Handler(handle);
}

void Blendor_AddVoice(void* handle, const wchar_t* id)
{
    if (handle != nullptr)
        Handler(handle)->AddVoice(id);
}

void Blendor_RemoveVoiceAt(void* handle, const wchar_t* id)
{
    if (handle != nullptr)
        Handler(handle)->RemoveVoice(id);
}

void Blendor_RemoveVoiceAll(void* handle)
{
    if (handle != nullptr)
        Handler(handle)->RemoveAllVoices();
}

void Blendor_PutData(void* handle, const wchar_t* id, char* data, int length)
{
    if (handle != nullptr)
        Handler(handle)->PutData(id, data, length);
}
