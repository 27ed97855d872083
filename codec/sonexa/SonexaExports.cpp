// The exported functions of Sonexa.dll over the process-wide state.
#include "codec/sonexa/Sonexa.h"
#include "codec/sonexa/SonexaState.h"
#include "foundation/LoggerBinding.h"

#include <windows.h>

#include <cstdint>
#include <new>

using sonexa::SonexaState;
using sonexa::WaveInDevice;
using sonexa::WaveOutDevice;

namespace {

// Made at load; freed at unload only when nothing runs, since nothing may
// wait while the loader lock is held.
SonexaState* g_state = nullptr;

// Relies on DllMain: when the allocation there fails the library does not load, so g_state is set
// for exports called after a successful load.
SonexaState& State()
{
    return *g_state;
}

// Capture handles are in no list, unlike the outputs, so this cast checks nothing: the caller may
// pass only null or a live pointer from WaveIn_CreateHandle.
WaveInDevice* Input(void* handle)
{
    return static_cast<WaveInDevice*>(handle);
}

// All bits set, the handle -1. It is only compared, never dereferenced; WaveOut_Stop and
// WaveOut_IsStarted give it its meaning.
WaveOutDevice* const kAllOutputs = reinterpret_cast<WaveOutDevice*>(~static_cast<uintptr_t>(0));

}  // namespace

void Wave_Initial()
{
    // Handles that played on after their list was emptied would run into the
    // unloaded library: they are stopped and released here.
    State().ReleaseAll();
}

void Wave_Release()
{
    // Capture handles are not touched here, since the state keeps no list of them: their owner
    // still has to delete them.
    State().ReleaseAll();
}

void Wave_SetCodec(int type)
{
    State().Codec().SetCodec(type);
}

void Wave_SetVAD(int on)
{
    State().Codec().SetVAD(on);
}

void Wave_SetAEC(int on)
{
    State().Codec().SetAEC(on);
}

void Wave_Test(float a, float b)
{
    State().Codec().Test(a, b);
}

int Wave_RecordToFile(void* waveIn, void* waveOut, int on, const char* path)
{
    // The output goes on as a raw pointer because RecordToFile looks it up in the list itself.
    return State().RecordToFile(Input(waveIn), waveOut, on, path);
}

void* WaveIn_CreateHandle(Sonexa_transport& transport, Sonexa_error& errors)
{
    return new (std::nothrow) WaveInDevice(&transport, &errors, State().Codec(), State().Recorder());
}

void WaveIn_DeleteHandle(void* handle)
{
    // Deleting null does nothing, so no check is needed as in WaveIn_Stop.
    delete Input(handle);
}

int WaveIn_Start(void* handle, unsigned long samplesPerSec, unsigned short bitsPerSample,
                 unsigned long samplesPerBuffer)
{
    // The codec gets the format before the device starts, and gets it even when the handle is null
    // and the call returns 0.
    State().Codec().SetFormat(samplesPerSec, bitsPerSample, samplesPerBuffer);
    if (handle == nullptr)
        return 0;
    return Input(handle)->Start(samplesPerSec, bitsPerSample, samplesPerBuffer) ? 1 : 0;
}

void WaveIn_Stop(void* handle)
{
    if (handle != nullptr)
        Input(handle)->Stop();
}

int WaveIn_IsStarted(void* handle)
{
    return handle != nullptr && Input(handle)->IsStarted() ? 1 : 0;
}

unsigned int WaveIn_GetDeviceID(void* handle)
{
    return handle != nullptr ? Input(handle)->DeviceId() : 0;
}

void WaveIn_SetDeviceID(void* handle, unsigned int id)
{
    if (handle != nullptr)
        Input(handle)->SetDeviceId(id);
}

unsigned int WaveIn_GetDeviceName(void* handle, char* buffer, unsigned int length)
{
    return handle != nullptr ? Input(handle)->DeviceName(buffer, length) : 0;
}

void* WaveOut_CreateHandle()
{
    return State().CreateOutput();
}

void WaveOut_DeleteHandle(void* handle)
{
    State().DeleteOutput(handle);
}

int WaveOut_Start(void* handle, unsigned long samplesPerSec, unsigned short bitsPerSample,
                  unsigned long samplesPerBuffer)
{
    // The lookup compares pointers without following them, so a handle that is not in the list
    // gives 0 here.
    WaveOutDevice* device = State().FindOutput(handle);
    return device != nullptr && device->Start(samplesPerSec, bitsPerSample, samplesPerBuffer) ? 1 : 0;
}

void WaveOut_Stop(void* handle)
{
    // With -1 the outputs are deleted and the list emptied, so their handles are unknown
    // afterwards. Stopping a single handle keeps it in the list, and it can be started again.
    if (handle == kAllOutputs) {
        State().StopAllOutputs();
        return;
    }
    if (WaveOutDevice* device = State().FindOutput(handle))
        device->Stop();
}

int WaveOut_IsStarted(void* handle)
{
    // One playing output is enough for 1.
    if (handle == kAllOutputs)
        return State().AnyOutputPlaying() ? 1 : 0;
    WaveOutDevice* device = State().FindOutput(handle);
    return device != nullptr && device->IsPlaying() ? 1 : 0;
}

unsigned int WaveOut_GetDeviceID(void* handle)
{
    WaveOutDevice* device = State().FindOutput(handle);
    return device != nullptr ? device->DeviceId() : 0;
}

void WaveOut_SetDeviceID(void* handle, unsigned int id)
{
    if (WaveOutDevice* device = State().FindOutput(handle))
        device->SetDeviceId(id);
}

unsigned int WaveOut_GetDeviceName(void* handle, char* buffer, unsigned int length)
{
    WaveOutDevice* device = State().FindOutput(handle);
    return device != nullptr ? device->DeviceName(buffer, length) : 0;
}

void WaveOut_PutData(void* handle, const void* data, int length)
{
    if (WaveOutDevice* device = State().FindOutput(handle))
        device->PutData(data, length);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        LoadLoggerLibrary();
        g_state = new (std::nothrow) SonexaState;
        // FALSE makes the load fail. Windows then calls in again with DLL_PROCESS_DETACH, where
        // the null check on g_state skips the delete.
        return g_state != nullptr;
    }
    // A null reserved means FreeLibrary; at process exit it is not null, and the memory is left to
    // the system. Idle is asked last, as it needs a live state.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr && g_state != nullptr && g_state->Idle()) {
        delete g_state;
        g_state = nullptr;
    }
    return TRUE;
}
