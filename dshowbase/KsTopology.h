// Kernel-streaming topology of a capture filter: IKsTopologyInfo, which lists
// a device's nodes, and the IKsControl a node instance answers with, through
// which vendor extension units take their property requests. MinGW declares
// neither in a usable form (no IKsTopologyInfo; IKsControl's IID only in
// ksuser's import library), so both are declared here with the system's
// identifiers and method order.
#pragma once

#include <windows.h>
#include <ks.h>

// {720D4AC0-7533-11D0-A5D6-28DB04C10000}
constexpr IID IID_KsTopologyInfo = {0x720d4ac0, 0x7533, 0x11d0, {0xa5, 0xd6, 0x28, 0xdb, 0x04, 0xc1, 0x00, 0x00}};
// {28F54685-06FD-11D2-B27A-00A0C9223196}
constexpr IID IID_KsNodeControl = {0x28f54685, 0x06fd, 0x11d2, {0xb2, 0x7a, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96}};
// KSNODETYPE_DEV_SPECIFIC {941C7AC0-C559-11D0-8A2B-00A0C9255AC1}
constexpr GUID kNodeTypeDevSpecific = {0x941c7ac0, 0xc559, 0x11d0, {0x8a, 0x2b, 0x00, 0xa0, 0xc9, 0x25, 0x5a, 0xc1}};
// KSCATEGORY_CAPTURE {65E8773D-8F56-11D0-A3B9-00A0C9223196}
constexpr GUID kKsCategoryCapture = {0x65e8773d, 0x8f56, 0x11d0, {0xa3, 0xb9, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96}};

class KsTopologyInfo : public IUnknown
{
public:
    virtual HRESULT STDMETHODCALLTYPE get_NumCategories(DWORD* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Category(DWORD index, GUID* category) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NumConnections(DWORD* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ConnectionInfo(DWORD index, KSTOPOLOGY_CONNECTION* connection) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NodeName(DWORD node, WCHAR* name, DWORD capacity, DWORD* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NumNodes(DWORD* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NodeType(DWORD node, GUID* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateNodeInstance(DWORD node, REFIID iid, void** object) = 0;
};

class KsNodeControl : public IUnknown
{
public:
    virtual HRESULT STDMETHODCALLTYPE KsProperty(KSPROPERTY* property, ULONG propertyLength, void* data,
                                                 ULONG dataLength, ULONG* returned) = 0;
    virtual HRESULT STDMETHODCALLTYPE KsMethod(KSMETHOD* method, ULONG methodLength, void* data, ULONG dataLength,
                                               ULONG* returned) = 0;
    virtual HRESULT STDMETHODCALLTYPE KsEvent(KSEVENT* event, ULONG eventLength, void* data, ULONG dataLength,
                                              ULONG* returned) = 0;
};
