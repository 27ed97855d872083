/*
 * Produces a live H.264 transport stream from a test pattern and lets a client steer it through a
 * property node. CreateNodeInstance hands out the node object, whose KsProperty stores values in
 * the camera's atomic settings; the streaming code reads them from there, the frame rate once per
 * start and the picture size for each frame. FillBuffer waits for the frame time, has
 * ProduceAccessUnit draw, convert, encode and packetise one picture into m_pending, and then
 * copies that out over as many samples as it needs. OnThreadStart must run first, because it
 * creates the encoder and fixes the frame time.
 */
#include "outside/vcam/QelCamera.h"

#include <uuids.h>

#include <new>
#include <string>

#include "dshowbase/Allocator.h"
#include "dshowbase/Register.h"
#include "outside/vcam/TestPattern.h"
#include "outside/vcam/VcamLog.h"
#include "outside/x264codec/ColourConvert.h"
#include "outside/x264codec/H264Encoder.h"

namespace {

// A key picture every two seconds, so that a consumer that joins late
// (or lost a packet) starts again soon.
constexpr uint32_t kIdrSeconds = 2;

// The node's IKsControl: holds the filter alive while the caller keeps it.
class CQelExtensionUnit final : public KsNodeControl
{
public:
    explicit CQelExtensionUnit(CQelCamera* camera) : m_camera(camera) { m_camera->AddRef(); }

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_KsNodeControl) {
            *object = static_cast<KsNodeControl*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        LONG refs = InterlockedDecrement(&m_refs);
        if (refs == 0)
            delete this;
        return static_cast<ULONG>(refs);
    }

    STDMETHODIMP KsProperty(KSPROPERTY* property, ULONG propertyLength, void* data, ULONG dataLength,
                            ULONG* returned) override
    {
        if (property == nullptr)
            return E_POINTER;
        if (propertyLength < sizeof(KSP_NODE))
            return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
        // KSP_NODE begins with the KSPROPERTY, so the same pointer serves for both once the length
        // is known to cover NodeId.
        const auto* request = reinterpret_cast<const KSP_NODE*>(property);
        if (property->Set != kQelExtensionUnitSet)
            return HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
        ULONG id = property->Id;
        ULONG flags = property->Flags;
        if (id < 1 || id > CQelCamera::kSettings)
            return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        if ((flags & KSPROPERTY_TYPE_TOPOLOGY) == 0 || request->NodeId != CQelCamera::kExtensionUnitNode)
            return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        ULONG kind = flags & ~static_cast<ULONG>(KSPROPERTY_TYPE_TOPOLOGY);
        if (kind != KSPROPERTY_TYPE_SET && kind != KSPROPERTY_TYPE_GET)
            return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
        if (returned != nullptr)
            *returned = 0;
        // A longer buffer is accepted, but only its first four bytes are read or written.
        if (data == nullptr || dataLength < sizeof(uint32_t))
            return HRESULT_FROM_WIN32(kind == KSPROPERTY_TYPE_GET ? ERROR_MORE_DATA : ERROR_INSUFFICIENT_BUFFER);
        if (kind == KSPROPERTY_TYPE_GET) {
            uint32_t value = m_camera->Setting(static_cast<int>(id));
            memcpy(data, &value, sizeof(value));
            if (returned != nullptr)
                *returned = sizeof(value);
            return S_OK;
        }
        uint32_t value;
        // Copied bytewise because the caller's buffer need not be aligned for a uint32_t.
        memcpy(&value, data, sizeof(value));
        m_camera->SetSetting(static_cast<int>(id), value);
        VcamLog("extension unit: id %lu node %lu value %lu", static_cast<unsigned long>(id),
                static_cast<unsigned long>(request->NodeId), static_cast<unsigned long>(value));
        return S_OK;
    }
    STDMETHODIMP KsMethod(KSMETHOD*, ULONG, void*, ULONG, ULONG*) override
    {
        return HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
    }
    STDMETHODIMP KsEvent(KSEVENT*, ULONG, void*, ULONG, ULONG*) override
    {
        return HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
    }

private:
    // Private, so that only Release can end the object; gives back the camera reference the
    // constructor took.
    ~CQelExtensionUnit() { m_camera->Release(); }

    CQelCamera* m_camera;
    LONG m_refs = 1;
};

} // namespace

REFERENCE_TIME QelFrameTime(uint32_t setting)
{
    // For example 25 gives 400000 units of 100 ns, while 0 or 31 falls back to 333333.
    return setting >= 1 && setting <= 30 ? 10000000 / static_cast<REFERENCE_TIME>(setting)
                                         : CQelCameraStream::kFrameTime;
}

bool QelFrameSize(uint32_t setting, int& width, int& height)
{
    // Values 1 and 5 are not in the table; for these width and height are left as the caller had
    // them, which ProduceAccessUnit relies on for its defaults. An unset setting is 0 and so means
    // 160 x 120.
    static const struct
    {
        uint32_t setting;
        int width;
        int height;
    } kSizes[] = {{0, 160, 120}, {2, 320, 240}, {3, 640, 480}, {4, 720, 480}, {6, 1280, 720}};
    for (const auto& size : kSizes) {
        if (size.setting == setting) {
            width = size.width;
            height = size.height;
            return true;
        }
    }
    return false;
}

// ------------------------------------------------------- CQelCameraStream

CQelCameraStream::CQelCameraStream(CQelCamera* filter) : CCameraStream(filter), m_camera(filter) {}

// Defined here, where CH264Encoder is a complete type, as the unique_ptr's deleter needs it.
CQelCameraStream::~CQelCameraStream() = default;

HRESULT CQelCameraStream::CheckMediaType(const AM_MEDIA_TYPE& type)
{
    return type.majortype == MEDIATYPE_Stream && type.subtype == MEDIASUBTYPE_MPEG2_TRANSPORT ? S_OK
                                                                                              : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CQelCameraStream::GetMediaType(int index, CMediaType& type)
{
    if (index < 0)
        return E_INVALIDARG;
    if (index > 0)
        return VFW_S_NO_MORE_ITEMS;
    CMediaType stream;
    stream.majortype = MEDIATYPE_Stream;
    stream.subtype = MEDIASUBTYPE_MPEG2_TRANSPORT;
    stream.formattype = FORMAT_None;
    stream.bFixedSizeSamples = FALSE;
    stream.bTemporalCompression = TRUE;
    stream.lSampleSize = 0;
    type = stream;
    return S_OK;
}

HRESULT CQelCameraStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    props->cBuffers = props->cBuffers > 3 ? props->cBuffers : 3;
    props->cbBuffer = kBufferSize;
    // Samples hold whole packets, so anything smaller than one cannot work.
    return SetAllocatorProperties(allocator, props, 2, static_cast<long>(CTsMux::kPacketSize));
}

HRESULT CQelCameraStream::OnThreadStart()
{
    CCameraStream::OnThreadStart();
    // A restart must not send packets left from the last run, and the zero size makes an unknown
    // size setting start at 640 x 480 again instead of the last run's size.
    m_pending.clear();
    m_pendingAt = 0;
    m_width = 0;
    m_height = 0;
    // The rate the camera was set to before it started holds until it stops.
    m_frameTime = QelFrameTime(m_camera->Setting(2));
    m_encoder.reset(new (std::nothrow) CH264Encoder());
    return m_encoder != nullptr ? S_OK : E_OUTOFMEMORY;
}

void CQelCameraStream::OnThreadStop()
{
    m_encoder.reset();
}

bool CQelCameraStream::ProduceAccessUnit()
{
    int width = 640;
    int height = 480;
    // An unknown size setting keeps the current size (640 x 480 at first).
    if (!QelFrameSize(m_camera->Setting(3), width, height) && m_width > 0) {
        width = m_width;
        height = m_height;
    }
    const QelKnobs& knobs = m_camera->Knobs();
    const uint32_t rate = static_cast<uint32_t>(10000000 / m_frameTime);
    // At 30 frames per second this asks for a key picture at frames 0, 60, 120 and so on; at 1 per
    // second, at each even frame.
    bool idr = !knobs.noIdr && m_frame % (kIdrSeconds * rate) == 0;
    // A size changed while streaming reopens the encoder between two pictures. The new size is
    // stored only after Open succeeds, and the first picture at that size is asked for as a key
    // picture, since a decoder cannot predict it from pictures of another size.
    if (!m_encoder->IsOpen() || width != m_width || height != m_height) {
        m_encoder->Close();
        CH264EncoderSettings settings;
        settings.width = width;
        settings.height = height;
        settings.frameRate = static_cast<float>(rate);
        settings.bitRate = CH264Encoder::DefaultBitRate(width, height, settings.frameRate);
        if (!m_encoder->Open(settings))
            return false;
        m_width = width;
        m_height = height;
        idr = !knobs.noIdr;
    }
    std::vector<uint8_t> rgb(PatternFrameSize(width, height));
    RenderTestPattern(rgb.data(), width, height, m_frame);
    std::vector<uint8_t> yuv(ColourConvert::I420Size(width, height));
    CPlanes planes = ColourConvert::I420Planes(yuv.data(), width, height);
    ColourConvert::RgbToI420(rgb.data(), width, height, 24, true, planes);
    std::vector<uint8_t> unit;
    bool isIdr = false;
    if (!m_encoder->Encode(ColourConvert::ConstPlanes(planes), idr, unit, isIdr))
        return false;
    m_pending.clear();
    m_pendingAt = 0;
    // The engine opens every stream with an IDR: without one, the stream starts at the next picture.
    if (knobs.noIdr && isIdr)
        unit.clear();
    // Pads frame 1 to exactly kBigUnitSize, 224096 bytes: filler up to 224095, then the closing
    // 0x80 byte. Frame 0 would not do, because together with noIdr its unit may have been cleared.
    if (knobs.bigUnit && m_frame == 1 && !unit.empty()) {
        // Filler data (NAL type 12), which a decoder skips.
        static const uint8_t kFiller[] = {0x00, 0x00, 0x00, 0x01, 0x0C};
        unit.insert(unit.end(), kFiller, kFiller + sizeof(kFiller));
        if (unit.size() + 1 < kBigUnitSize)
            unit.resize(kBigUnitSize - 1, 0xFF);
        unit.push_back(0x80);
    }
    // The PCR packet goes ahead of the unit it times. An empty unit gets none, so m_pending stays
    // empty and FillBuffer goes on to the next frame.
    if (knobs.pcrPackets && !unit.empty())
        m_mux.WritePcrPacket(Pts(m_frame), m_pending);
    if (!unit.empty())
        m_mux.WriteAccessUnit(unit.data(), unit.size(), Pts(m_frame), m_pending);
    // Kept apart because FillBuffer raises m_frame before it stamps the sample.
    m_pendingFrame = m_frame;
    return true;
}

HRESULT CQelCameraStream::FillBuffer(IMediaSample* sample)
{
    BYTE* bits = nullptr;
    HRESULT hr = sample->GetPointer(&bits);
    if (FAILED(hr))
        return hr;
    // Rounded down to whole packets: 1000 bytes give room for 5 packets, 940 bytes. A buffer below
    // 188 bytes leaves nothing and fails.
    long room = sample->GetSize() - sample->GetSize() % static_cast<long>(CTsMux::kPacketSize);
    if (room <= 0)
        return E_UNEXPECTED;

    bool first = m_pendingAt == 0;
    // Loops because ProduceAccessUnit can succeed with nothing to send. m_frame still counts the
    // dropped picture, so the time stamps keep pace with the waits. A wait that returns true ends
    // the call.
    while (m_pendingAt >= m_pending.size()) {
        if (m_frame == 0 && m_camera->Knobs().lateStart && WaitOrStop(kLateStartMs))
            return VFW_E_WRONG_STATE;
        if (WaitForFrame(m_frameTime))
            return VFW_E_WRONG_STATE;
        if (!ProduceAccessUnit())
            return E_FAIL;
        ++m_frame;
        first = true;
    }

    // A unit larger than the buffer is spread over several calls; the later ones skip the loop
    // above and so neither wait nor count as first.
    size_t left = m_pending.size() - m_pendingAt;
    size_t take = left < static_cast<size_t>(room) ? left : static_cast<size_t>(room);
    memcpy(bits, m_pending.data() + m_pendingAt, take);
    m_pendingAt += take;
    sample->SetActualDataLength(static_cast<long>(take));
    // Only the sample that starts an access unit carries its time.
    StampSample(sample, m_pendingFrame, m_frameTime, first);
    return S_OK;
}

// --------------------------------------------------------------- CQelCamera

CQelCamera::CQelCamera(REFCLSID clsid) : CCameraSource(clsid, L"Test Qel Camera")
{
    // Registration refuses unknown names, so none are met here.
    ParseQelKnobs(GetClassValue(clsid, L"Knobs", L""), m_knobs);
    AddStream(new CQelCameraStream(this));
}

HRESULT CQelCamera::QueryOwnInterface(REFIID iid, void** object)
{
    if (iid == IID_KsTopologyInfo)
        return GiveInterface(static_cast<KsTopologyInfo*>(this), object);
    return CCameraSource::QueryOwnInterface(iid, object);
}

STDMETHODIMP CQelCamera::get_NumCategories(DWORD* count)
{
    if (count == nullptr)
        return E_POINTER;
    *count = 1;
    return S_OK;
}

STDMETHODIMP CQelCamera::get_Category(DWORD index, GUID* category)
{
    if (category == nullptr)
        return E_POINTER;
    if (index != 0)
        return E_INVALIDARG;
    *category = kKsCategoryCapture;
    return S_OK;
}

STDMETHODIMP CQelCamera::get_NumConnections(DWORD* count)
{
    if (count == nullptr)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP CQelCamera::get_ConnectionInfo(DWORD, KSTOPOLOGY_CONNECTION* connection)
{
    // There are no connections, so no index is valid.
    return connection == nullptr ? E_POINTER : E_INVALIDARG;
}

STDMETHODIMP CQelCamera::get_NodeName(DWORD node, WCHAR* name, DWORD capacity, DWORD* length)
{
    static const wchar_t kName[] = L"Extension Unit";
    if (length == nullptr)
        return E_POINTER;
    if (node != kExtensionUnitNode)
        return E_INVALIDARG;
    *length = sizeof(kName) / sizeof(kName[0]);
    // The length counts the terminating null: 14 characters give 15. It is set before the checks
    // below, so a caller can ask with a null name first, or learn the size from ERROR_MORE_DATA.
    if (name == nullptr)
        return S_OK;
    if (capacity < *length)
        return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
    memcpy(name, kName, sizeof(kName));
    return S_OK;
}

STDMETHODIMP CQelCamera::get_NumNodes(DWORD* count)
{
    if (count == nullptr)
        return E_POINTER;
    *count = 1;
    return S_OK;
}

STDMETHODIMP CQelCamera::get_NodeType(DWORD node, GUID* type)
{
    if (type == nullptr)
        return E_POINTER;
    if (node != kExtensionUnitNode)
        return E_INVALIDARG;
    *type = kNodeTypeDevSpecific;
    return S_OK;
}

STDMETHODIMP CQelCamera::CreateNodeInstance(DWORD node, REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (node != kExtensionUnitNode)
        return E_INVALIDARG;
    auto* unit = new (std::nothrow) CQelExtensionUnit(this);
    if (unit == nullptr)
        return E_OUTOFMEMORY;
    // The object starts with one reference and QueryInterface adds the caller's; the Release then
    // leaves the caller as sole owner, or deletes the object if the interface was refused.
    HRESULT hr = unit->QueryInterface(iid, object);
    unit->Release();
    return hr;
}
