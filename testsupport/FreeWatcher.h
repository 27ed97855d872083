// A spy on the task allocator that sees every block freed, so that a test
// can tell whether a string handed out was freed. The system keeps a spy
// registered until every block it saw allocated is freed: keep the object
// alive for the whole run (a static), and turn oleaut32's string cache off
// (SetOaNoCache) so that freed strings reach the allocator.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <oleauto.h>

#include <set>

namespace testsupport {

class FreeWatcher : public IMallocSpy
{
public:
    std::set<const char*> freed;

    bool Freed(BSTR text) const
    {
        const char* start = reinterpret_cast<const char*>(text);
        for (int offset = 1; offset <= 16; ++offset)
            if (freed.count(start - offset) != 0)
                return true;
        return false;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMallocSpy)) {
            *out = static_cast<IMallocSpy*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
    void* STDMETHODCALLTYPE PostAlloc(void* block) override { return block; }
    void* STDMETHODCALLTYPE PreFree(void* block, BOOL) override
    {
        freed.insert(static_cast<const char*>(block));
        return block;
    }
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* block, SIZE_T size, void** newBlock, BOOL) override
    {
        *newBlock = block;
        return size;
    }
    void* STDMETHODCALLTYPE PostRealloc(void* block, BOOL) override { return block; }
    void* STDMETHODCALLTYPE PreGetSize(void* block, BOOL) override { return block; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
    void* STDMETHODCALLTYPE PreDidAlloc(void* block, BOOL) override { return block; }
    int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}
};

// Freed strings go to the allocator at once, not into oleaut32's cache.
inline void TurnStringCacheOff()
{
    typedef void(WINAPI * NoCacheFn)();
    NoCacheFn noCache = reinterpret_cast<NoCacheFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"oleaut32.dll"), "SetOaNoCache")));
    if (noCache != nullptr)
        noCache();
}

}  // namespace testsupport
