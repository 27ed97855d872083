// The process-wide registry of Device_Change listeners, in construction order.
#pragma once

#include <vector>

class Device_Change;

class CListenerRegistry
{
public:
    CListenerRegistry();
    // Listeners still alive are not told; their destructors find the registry gone.
    ~CListenerRegistry();
    CListenerRegistry(const CListenerRegistry&) = delete;
    CListenerRegistry& operator=(const CListenerRegistry&) = delete;

    void Add(Device_Change* listener);
    // Removes the first entry of that address; the others keep their order.
    void Remove(Device_Change* listener);
    std::vector<Device_Change*> Listeners() const;

private:
    std::vector<Device_Change*> m_listeners;
};

// Defined with the library's other process-wide objects, in their order.
extern CListenerRegistry g_listeners;
