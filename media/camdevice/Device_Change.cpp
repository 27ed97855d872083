#include "media/camdevice/Device_Change.h"

#include <algorithm>

#include "media/camdevice/ListenerRegistry.h"

namespace {

// Plain data, so it stays readable after the registry itself is destroyed:
// a listener that outlives the library's static objects (one in another
// module's statics, say) must not touch freed storage.
bool g_registryAlive = false;

}  // namespace

CListenerRegistry::CListenerRegistry()
{
    g_registryAlive = true;
}

CListenerRegistry::~CListenerRegistry()
{
    g_registryAlive = false;
}

void CListenerRegistry::Add(Device_Change* listener)
{
    m_listeners.push_back(listener);
}

void CListenerRegistry::Remove(Device_Change* listener)
{
    auto found = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (found != m_listeners.end())
        m_listeners.erase(found);
}

std::vector<Device_Change*> CListenerRegistry::Listeners() const
{
    return m_listeners;
}

Device_Change::Device_Change()
{
    if (g_registryAlive)
        g_listeners.Add(this);
}

// A copy listens only if its owner registers it some other way.
Device_Change::Device_Change(const Device_Change&)
{
}

Device_Change::~Device_Change()
{
    if (g_registryAlive)
        g_listeners.Remove(this);
}

Device_Change& Device_Change::operator=(const Device_Change&)
{
    return *this;
}
