// The Qel H.264 test camera: a live source whose capture pin sends an MPEG-2
// transport stream (H.264 from the codec's engine, PID 0x401), with the
// camera's extension unit reached through IKsTopologyInfo: its node's
// IKsControl takes the four settings and writes each to the transcript.
// Setting 3 chooses the picture size.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <ks.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dshowbase/KsTopology.h"
#include "dshowbase/MediaType.h"
#include "outside/vcam/CameraSource.h"
#include "outside/vcam/QelKnobs.h"
#include "outside/vcam/TsMux.h"

// The extension unit's property set. {16C27E6E-B3D9-3C4B-809D-5CD036EF405B}
constexpr GUID kQelExtensionUnitSet = {0x16c27e6e, 0xb3d9, 0x3c4b, {0x80, 0x9d, 0x5c, 0xd0, 0x36, 0xef, 0x40, 0x5b}};

// The picture size extension-unit setting 3 selects; false for values
// the camera does not know.
bool QelFrameSize(uint32_t setting, int& width, int& height);
// The time between frames for extension-unit setting 2 (frames per second,
// 1 to 30); any other value keeps 30 frames per second.
REFERENCE_TIME QelFrameTime(uint32_t setting);

class CQelCamera;
class CH264Encoder;

class CQelCameraStream : public CCameraStream
{
public:
    explicit CQelCameraStream(CQelCamera* filter);
    ~CQelCameraStream() override;

    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
    HRESULT GetMediaType(int index, CMediaType& type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    HRESULT OnThreadStart() override;
    void OnThreadStop() override;
    HRESULT FillBuffer(IMediaSample* sample) override;

    static constexpr long kBufferSize = 962560;   // 5,120 packets
    static constexpr size_t kBigUnitSize = 220000 + 4096;
    static constexpr DWORD kLateStartMs = 2500;
    static constexpr REFERENCE_TIME kFrameTime = 333333;   // 30 frames/s unless set (extension unit 2)

private:
    // Encodes the next picture into m_pending; false when the engine fails.
    bool ProduceAccessUnit();

    // The 90 kHz time stamp of frame n.
    uint64_t Pts(uint32_t frame) const { return static_cast<uint64_t>(frame) * static_cast<uint64_t>(m_frameTime) * 9 / 1000; }

    CQelCamera* m_camera;
    // Streaming thread only.
    REFERENCE_TIME m_frameTime = kFrameTime;
    std::unique_ptr<CH264Encoder> m_encoder;
    int m_width = 0;
    int m_height = 0;
    CTsMux m_mux;
    std::vector<uint8_t> m_pending;   // packets not yet delivered
    size_t m_pendingAt = 0;
    uint32_t m_pendingFrame = 0;   // the frame m_pending holds
};

class CQelCamera : public CCameraSource, public KsTopologyInfo
{
public:
    explicit CQelCamera(REFCLSID clsid);

    COM_IUNKNOWN

    // IKsTopologyInfo: one node, the extension unit.
    STDMETHODIMP get_NumCategories(DWORD* count) override;
    STDMETHODIMP get_Category(DWORD index, GUID* category) override;
    STDMETHODIMP get_NumConnections(DWORD* count) override;
    STDMETHODIMP get_ConnectionInfo(DWORD index, KSTOPOLOGY_CONNECTION* connection) override;
    STDMETHODIMP get_NodeName(DWORD node, WCHAR* name, DWORD capacity, DWORD* length) override;
    STDMETHODIMP get_NumNodes(DWORD* count) override;
    STDMETHODIMP get_NodeType(DWORD node, GUID* type) override;
    STDMETHODIMP CreateNodeInstance(DWORD node, REFIID iid, void** object) override;

    static constexpr DWORD kExtensionUnitNode = 0;
    static constexpr int kSettings = 4;

    const QelKnobs& Knobs() const { return m_knobs; }

    // Settings 1 to 4 of the extension unit; 0 until set.
    uint32_t Setting(int id) const { return m_settings[id - 1].load(); }
    void SetSetting(int id, uint32_t value) { m_settings[id - 1].store(value); }

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override;

private:
    QelKnobs m_knobs;
    std::atomic<uint32_t> m_settings[kSettings] = {};
};
