// The Qel H.264 test camera under Wine: listed as a video input and as a
// kernel-streaming capture device, taking its extension-unit settings
// through IKsTopologyInfo/IKsControl (each written to the transcript), and
// delivering a transport stream that the suite's demultiplexer takes apart
// and the codec's decoder shows at the size setting 3 chose. The transport
// stream writer is checked on its own first.
#include <windows.h>

#include <strmif.h>
#include <control.h>
#include <evcode.h>
#include <qedit.h>
#include <uuids.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/com/ComPtr.h"
#include "dshowbase/MediaType.h"
#include "dshowbase/PinUtils.h"
#include "media/tsfilter/TsDemux.h"
#include "outside/vcam/QelCamera.h"
#include "outside/vcam/TsMux.h"
#include "outside/vcam/VcamGraphTestSupport.h"
#include "outside/vcam/VcamTestSupport.h"
#include "outside/x264codec/H264Decoder.h"

namespace {

typedef std::vector<uint8_t> Bytes;

const ULONG kSetOnNode = KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_TOPOLOGY;

// What the demultiplexer hands out: one payload per PES.
struct Demuxed
{
    std::vector<Bytes> units;

    // The demultiplexer passes back the Demuxed's address as user. The bytes are copied, so the
    // units remain valid after Demux destroys the demultiplexer.
    static int Collect(PesPayload* payload, uint32_t, intptr_t user)
    {
        reinterpret_cast<Demuxed*>(user)->units.emplace_back(payload->data, payload->data + payload->length);
        return 0;
    }
};

std::vector<Bytes> Demux(const Bytes& stream)
{
    Demuxed out;
    TsDemux* demux = TsDemuxCreate();
    TsChannelDesc channel = {CTsMux::kVideoPid, TS_CHANNEL_KIND_PES, &Demuxed::Collect,
                             reinterpret_cast<intptr_t>(&out)};
    EXPECT_EQ(0, TsDemuxAddChannel(demux, &channel));
    EXPECT_EQ(0, TsDemuxFeed(demux, stream.data(), static_cast<int>(stream.size())));
    TsDemuxDestroy(demux);
    return out.units;
}

// The PES payloads read straight from the packets, without the
// demultiplexer's rules for faulty streams (it drops an open-length PES
// that a payload-less packet follows).
std::vector<Bytes> PesPayloads(const Bytes& stream)
{
    std::vector<Bytes> pes;
    for (size_t at = 0; at + CTsMux::kPacketSize <= stream.size(); at += CTsMux::kPacketSize) {
        const uint8_t* packet = stream.data() + at;
        if ((packet[3] & 0x10) == 0)
            continue;
        // Skips the 4 header bytes and, if present, the adaptation field with its own length byte.
        // For a 100-byte unit that length is 69, so 74 bytes are skipped and 114 are left: 14 of
        // PES header and the unit.
        size_t skip = 4 + ((packet[3] & 0x20) != 0 ? 1 + packet[4] : 0);
        if ((packet[1] & 0x40) != 0)
            pes.emplace_back();
        // Payload ahead of the first PES start belongs to no known PES and is dropped.
        if (!pes.empty() && skip < CTsMux::kPacketSize)
            pes.back().insert(pes.back().end(), packet + skip, packet + CTsMux::kPacketSize);
    }
    std::vector<Bytes> units;
    // Byte 8 of a PES says how many optional header bytes follow the fixed nine; with a PTS alone
    // it is 5, so the unit begins at byte 14. A PES too short for its header is left out.
    for (const Bytes& packet : pes)
        if (packet.size() >= 9 && packet.size() >= 9u + packet[8])
            units.emplace_back(packet.begin() + 9 + packet[8], packet.end());
    return units;
}

// Every packet: sync byte, the video PID, and a counter one above the last
// packet's; a packet without payload (allowed only when asked) repeats it.
void ExpectPackets(const Bytes& stream, bool adaptationOnlyAllowed = false)
{
    ASSERT_EQ(0u, stream.size() % CTsMux::kPacketSize);
    // No packet seen yet, so a stream may begin at any counter value.
    int last = -1;
    for (size_t at = 0; at < stream.size(); at += CTsMux::kPacketSize) {
        SCOPED_TRACE(at / CTsMux::kPacketSize);
        const uint8_t* packet = stream.data() + at;
        ASSERT_EQ(0x47, packet[0]);
        // The PID is 13 bits wide: for 0x401 the low five bits of byte 1 hold 0x04 and byte 2
        // holds 0x01.
        ASSERT_EQ(CTsMux::kVideoPid, ((packet[1] & 0x1F) << 8) | packet[2]);
        int counter = packet[3] & 0x0F;
        if ((packet[3] & 0x30) == 0x20) {
            ASSERT_TRUE(adaptationOnlyAllowed) << "a packet without payload";
            // 188 bytes less the 4 of the header and the length byte itself: the adaptation field
            // fills the packet.
            ASSERT_EQ(183, packet[4]);
            if (last >= 0) {
                ASSERT_EQ(last, counter);
            }
            continue;
        }
        ASSERT_EQ(0x10, packet[3] & 0x10) << "every packet carries payload";
        if (last >= 0) {
            // The counter has four bits, so 0 follows 15.
            ASSERT_EQ((last + 1) & 0x0F, counter);
        }
        last = counter;
    }
}

// Test data that shows a lost or moved piece: as 13 is odd, the bytes repeat only after 256, so no
// shift by a packet's 184 payload bytes matches. The seed tells units apart.
Bytes Unit(size_t length, uint8_t seed)
{
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 13);
    return bytes;
}

// -------------------------------------------------------------- CTsMux

TEST(TsMux, AccessUnitsOfEveryLengthComeBackWhole)
{
    // Around the packet boundaries (14 header bytes + 170 = one full packet),
    // and past the 16-bit PES length, which the writer then leaves open.
    const size_t lengths[] = {1, 169, 170, 171, 183, 184, 354, 355, 4000, 65526, 65527, 70000};
    // One writer serves all units, so the counter runs on between them. The length field counts 8
    // header bytes as well: 65527 gives 65535, the most it can hold, and 70000 is beyond it.
    CTsMux mux;
    Bytes stream;
    std::vector<Bytes> sent;
    for (size_t i = 0; i < sizeof(lengths) / sizeof(lengths[0]); ++i) {
        sent.push_back(Unit(lengths[i], static_cast<uint8_t>(i)));
        size_t before = stream.size();
        mux.WriteAccessUnit(sent.back().data(), sent.back().size(), 3000 * i, stream);
        size_t packets = (stream.size() - before) / CTsMux::kPacketSize;
        // Header and unit divided by 184, rounded up: 170 gives 367 / 184 = 1 packet, 171 gives
        // 368 / 184 = 2.
        EXPECT_EQ((14 + lengths[i] + 183) / 184, packets) << lengths[i];
        EXPECT_EQ(0x40, stream[before + 1] & 0x40) << "each PES starts a packet";
    }
    // An open-length PES ends where the next begins: one more unit closes the last.
    Bytes closing = Unit(10, 99);
    mux.WriteAccessUnit(closing.data(), closing.size(), 0, stream);
    ExpectPackets(stream);
    std::vector<Bytes> received = Demux(stream);
    ASSERT_GE(received.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_TRUE(sent[i] == received[i]) << "unit " << i << " of " << sent[i].size() << " bytes";
}

TEST(TsMux, PesHeaderCarriesStreamIdLengthAndPts)
{
    CTsMux mux;
    Bytes stream;
    Bytes unit = Unit(100, 1);
    const uint64_t pts = 0x1ABCDEF01ull;   // all 33 bits
    mux.WriteAccessUnit(unit.data(), unit.size(), pts, stream);
    ASSERT_EQ(188u, stream.size());
    // The short unit leaves room that the adaptation field fills.
    ASSERT_EQ(0x30, stream[3] & 0x30);
    const uint8_t* pes = stream.data() + 4 + 1 + stream[4];
    EXPECT_EQ(Bytes({0x00, 0x00, 0x01, 0xE0}), Bytes(pes, pes + 4));
    // The length counts what follows it: three bytes of flags and header length, five of PTS, then
    // the unit, 108 in all.
    EXPECT_EQ(3 + 5 + 100, (pes[4] << 8) | pes[5]);
    EXPECT_EQ(0x80, pes[7]) << "PTS only";
    EXPECT_EQ(5, pes[8]);
    // The PTS is split into 3, 15 and 15 bits, each part followed by a marker bit; the masks and
    // shifts drop the markers and put bits 32 to 30, 29 to 15 and 14 to 0 back together.
    uint64_t read = (static_cast<uint64_t>(pes[9] & 0x0E) << 29) | (static_cast<uint64_t>(pes[10]) << 22) |
                    (static_cast<uint64_t>(pes[11] & 0xFE) << 14) | (static_cast<uint64_t>(pes[12]) << 7) |
                    (pes[13] >> 1);
    EXPECT_EQ(pts, read);
    // The prefix 0010 and the marker bit; the mask leaves out the three PTS bits between them.
    EXPECT_EQ(0x21, pes[9] & 0xF1);
}

TEST(TsMux, ContinuityCounterWrapsAcrossAccessUnits)
{
    CTsMux mux;
    Bytes stream;
    for (int i = 0; i < 7; ++i) {
        Bytes unit = Unit(500, static_cast<uint8_t>(i));   // three packets each
        mux.WriteAccessUnit(unit.data(), unit.size(), 0, stream);
    }
    ASSERT_EQ(21u * 188u, stream.size());
    ExpectPackets(stream);
    // The counter starts at 0, so after 21 packets the next value is 5.
    EXPECT_EQ(21 % 16, mux.NextContinuityCounter());
}

TEST(TsMux, PcrPacketHasNoPayloadAndKeepsTheCounter)
{
    CTsMux mux;
    Bytes stream;
    Bytes unit = Unit(300, 3);
    mux.WriteAccessUnit(unit.data(), unit.size(), 0, stream);
    const uint64_t pcr = 0x123456789ull;
    mux.WritePcrPacket(pcr, stream);
    mux.WriteAccessUnit(unit.data(), unit.size(), 3000, stream);
    ASSERT_EQ(5u * 188u, stream.size());
    ExpectPackets(stream, true);
    // Each 300-byte unit takes two packets (314 bytes with its header), so the PCR packet is the
    // third of five. ExpectPackets has already checked that the counter goes on across it.
    const uint8_t* packet = stream.data() + 2 * 188;
    EXPECT_EQ(0x00, packet[1] & 0x40) << "starts no PES";
    EXPECT_EQ(0x20, packet[3] & 0x30);
    EXPECT_EQ(0x10, packet[5]) << "PCR flag";
    // The 33 bits of the PCR base lie in bytes 6 to 9 and the top bit of byte 10; the extension
    // after them is not compared.
    uint64_t read = (static_cast<uint64_t>(packet[6]) << 25) | (static_cast<uint64_t>(packet[7]) << 17) |
                    (static_cast<uint64_t>(packet[8]) << 9) | (static_cast<uint64_t>(packet[9]) << 1) |
                    (packet[10] >> 7);
    EXPECT_EQ(pcr, read);
}

TEST(QelKnobs, ParsesTheNamesAndRefusesOthers)
{
    // Names are trimmed, blank ones skipped and letter case counts, so PCR is refused.
    struct Case
    {
        const wchar_t* text;
        bool ok;
        bool late, noIdr, big, pcr;
    } cases[] = {
        {L"", true, false, false, false, false},
        {L"late", true, true, false, false, false},
        {L" noidr , big ", true, false, true, true, false},
        {L"pcr,,late", true, true, false, false, true},
        {L"late,bogus", false, false, false, false, false},
        {L"PCR", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        QelKnobs knobs;
        knobs.pcrPackets = true;   // parsing starts from none
        bool ok = ParseQelKnobs(c.text, knobs);
        EXPECT_EQ(c.ok, ok);
        // After a refusal the knobs are not looked at, so the false values in those rows mean
        // nothing.
        if (!c.ok || !ok)
            continue;
        EXPECT_EQ(c.late, knobs.lateStart);
        EXPECT_EQ(c.noIdr, knobs.noIdr);
        EXPECT_EQ(c.big, knobs.bigUnit);
        EXPECT_EQ(c.pcr, knobs.pcrPackets);
    }
}

// ------------------------------------------------------ The camera in Wine

class QelCamera : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ASSERT_EQ(0, RegisterTestCameras(L"qel"));
    }
    static void TearDownTestSuite()
    {
        UnregisterTestCameras();
        CoUninitialize();
    }

    void SetUp() override
    {
        // Set before the camera exists, so that whatever it logs lands in this test's own file.
        SetEnvironmentVariableW(L"OUTSIDE_VCAM_LOG", m_log.c_str());
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_VcamQel, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         m_camera.AsOut()));
    }
    void TearDown() override
    {
        SetEnvironmentVariableW(L"OUTSIDE_VCAM_LOG", nullptr);
    }

    // The topology interface goes at return, but the node holds its own reference to the camera.
    // On failure the result is empty, which callers must check before use.
    ComPtr<KsNodeControl> ExtensionUnit()
    {
        ComPtr<KsTopologyInfo> topology;
        ComPtr<KsNodeControl> control;
        EXPECT_EQ(S_OK, m_camera->QueryInterface(IID_KsTopologyInfo, topology.AsOut()));
        if (topology) {
            EXPECT_EQ(S_OK, topology->CreateNodeInstance(0, IID_KsNodeControl, control.AsOut()));
        }
        return control;
    }

    // The defaults make a valid request, so a caller spells out only what it wants changed.
    // valueSize is what the camera is told; the value itself has four bytes in any case.
    static HRESULT Send(KsNodeControl* control, ULONG id, ULONG value, ULONG node = 0, ULONG flags = kSetOnNode,
                        ULONG valueSize = sizeof(ULONG), const GUID& set = kQelExtensionUnitSet)
    {
        KSP_NODE request{};
        request.Property.Set = set;
        request.Property.Id = id;
        request.Property.Flags = flags;
        request.NodeId = node;
        ULONG returned = 0;
        return control->KsProperty(&request.Property, sizeof(request), &value, valueSize, &returned);
    }

    // The order matters: m_log is built from m_scratch, and as members go in reverse, the camera
    // is released before the folder object.
    testsupport::ScratchFolder m_scratch{L"qelcamera_test"};
    const std::wstring m_log = m_scratch.File(L"vcam.log");
    ComPtr<IBaseFilter> m_camera;
};

TEST_F(QelCamera, ListedAsVideoInputAndKernelStreamingCaptureDevice)
{
    for (const CLSID* category : {&CLSID_VideoInputDeviceCategory, &kKsCategoryCapture}) {
        std::vector<ListedCamera> cameras = ListCategory(*category);
        const ListedCamera* qel = FindListed(cameras, L"Test Qel Camera");
        ASSERT_NE(nullptr, qel) << "in " << (category == &kKsCategoryCapture ? "KSCATEGORY_CAPTURE" : "video input");
        // The suite tells the kind apart by this lower-case text alone.
        EXPECT_NE(std::wstring::npos, qel->devicePath.find(L"vid_636c&pid_9050"));
    }
}

TEST_F(QelCamera, TopologyHasOneDeviceSpecificNode)
{
    ComPtr<KsTopologyInfo> topology;
    ASSERT_EQ(S_OK, m_camera->QueryInterface(IID_KsTopologyInfo, topology.AsOut()));
    DWORD nodes = 0;
    ASSERT_EQ(S_OK, topology->get_NumNodes(&nodes));
    EXPECT_EQ(1u, nodes);
    GUID type{};
    ASSERT_EQ(S_OK, topology->get_NodeType(0, &type));
    EXPECT_TRUE(type == kNodeTypeDevSpecific);
    EXPECT_EQ(E_INVALIDARG, topology->get_NodeType(1, &type));
    ComPtr<IUnknown> other;
    EXPECT_EQ(E_INVALIDARG, topology->CreateNodeInstance(1, IID_KsNodeControl, other.AsOut()));
    // The node exists but offers only IUnknown and its control interface; it is not a way back to
    // the filter.
    EXPECT_EQ(E_NOINTERFACE, topology->CreateNodeInstance(0, IID_IBaseFilter, other.AsOut()));
}

TEST_F(QelCamera, ExtensionUnitRecordsEachSettingInTheSuitesOrder)
{
    ComPtr<KsNodeControl> control = ExtensionUnit();
    ASSERT_TRUE(control);
    const ULONG order[][2] = {{3, 2}, {2, 1}, {1, 0x12345678}, {4, 0}};
    for (const auto& sent : order)
        EXPECT_EQ(S_OK, Send(control, sent[0], sent[1]));
    // The whole file is compared, so an extra or missing line fails too. 0x12345678 is written in
    // decimal, as 305419896.
    EXPECT_EQ("extension unit: id 3 node 0 value 2\r\n"
              "extension unit: id 2 node 0 value 1\r\n"
              "extension unit: id 1 node 0 value 305419896\r\n"
              "extension unit: id 4 node 0 value 0\r\n",
              ReadWholeFile(m_log.c_str()));
    // Read back, as a camera keeps what it was told.
    ULONG value = 0;
    KSP_NODE request{};
    request.Property.Set = kQelExtensionUnitSet;
    request.Property.Id = 1;
    request.Property.Flags = KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_TOPOLOGY;
    ULONG returned = 0;
    ASSERT_EQ(S_OK, control->KsProperty(&request.Property, sizeof(request), &value, sizeof(value), &returned));
    EXPECT_EQ(0x12345678u, value);
    EXPECT_EQ(sizeof(value), returned);
}

TEST_F(QelCamera, ExtensionUnitRefusesWhatItDoesNotKnowAndRecordsNothing)
{
    ComPtr<KsNodeControl> control = ExtensionUnit();
    ASSERT_TRUE(control);
    // Differs from the camera's set in the last byte only, 0x5c for 0x5b.
    const GUID otherSet = {0x16c27e6e, 0xb3d9, 0x3c4b, {0x80, 0x9d, 0x5c, 0xd0, 0x36, 0xef, 0x40, 0x5c}};
    struct Refused
    {
        const char* why;
        ULONG id;
        ULONG node;
        ULONG flags;
        ULONG size;
        const GUID* set;
    } refused[] = {
        {"id 0", 0, 0, kSetOnNode, 4, &kQelExtensionUnitSet},
        {"id 5", 5, 0, kSetOnNode, 4, &kQelExtensionUnitSet},
        {"another node", 1, 1, kSetOnNode, 4, &kQelExtensionUnitSet},
        {"not a node request", 1, 0, KSPROPERTY_TYPE_SET, 4, &kQelExtensionUnitSet},
        {"short value", 1, 0, kSetOnNode, 2, &kQelExtensionUnitSet},
        {"another set", 1, 0, kSetOnNode, 4, &otherSet},
    };
    // Each row breaks one thing in an otherwise valid request, so a failure names the check that
    // let it through.
    for (const Refused& request : refused)
        EXPECT_TRUE(FAILED(Send(control, request.id, 7, request.node, request.flags, request.size, *request.set)))
            << request.why;
    EXPECT_EQ("", ReadWholeFile(m_log.c_str()));
}

// camera → Sample Grabber → Null Renderer: what reaches the grabber once
// `wanted` samples arrived (or a generous limit passed).
void RunCamera(IBaseFilter* camera, size_t wanted, std::vector<Bytes>& samples)
{
    GrabberGraph graph;
    // A failed ASSERT returns only from the function it is in, hence the wrapping macro on each
    // call here and at the callers.
    ASSERT_NO_FATAL_FAILURE(graph.Build(camera, MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT));
    ASSERT_NO_FATAL_FAILURE(graph.ConnectDirectly());
    ASSERT_NO_FATAL_FAILURE(graph.RunUntil(wanted));
    // Copied out because the graph goes when this function returns.
    samples.clear();
    for (const SampleCollector::Sample& sample : graph.Samples())
        samples.push_back(sample.bytes);
}

struct SizeSetting
{
    ULONG setting;
    int width;
    int height;
};

class QelCameraStream : public QelCamera, public testing::WithParamInterface<SizeSetting>
{
};

// camera → Sample Grabber → Null Renderer, the size chosen through the extension unit first.
TEST_P(QelCameraStream, DeliversTransportStreamOfDecodableAccessUnits)
{
    const SizeSetting& size = GetParam();
    ComPtr<KsNodeControl> control = ExtensionUnit();
    ASSERT_TRUE(control);
    // Sent before the graph runs, so that the first picture already has this size and the decoder
    // sees no other.
    ASSERT_EQ(S_OK, Send(control, 3, size.setting));
    const size_t wanted = 8;

    std::vector<Bytes> samples;
    ASSERT_NO_FATAL_FAILURE(RunCamera(m_camera, wanted, samples));
    ASSERT_GE(samples.size(), wanted);
    Bytes stream;
    for (const Bytes& sample : samples) {
        ASSERT_FALSE(sample.empty());
        ASSERT_EQ(0u, sample.size() % CTsMux::kPacketSize) << "samples hold whole packets";
        stream.insert(stream.end(), sample.begin(), sample.end());
    }
    ExpectPackets(stream);

    std::vector<Bytes> units = Demux(stream);
    // A PES of open length ends only where the next one begins, so the last unit may never come
    // out.
    ASSERT_GE(units.size(), wanted - 1);
    // A four-byte start code, then 0x67, whose low five bits are 7, the NAL type of an SPS.
    const Bytes idrStart = {0x00, 0x00, 0x00, 0x01, 0x67};
    ASSERT_GE(units[0].size(), idrStart.size());
    EXPECT_TRUE(Bytes(units[0].begin(), units[0].begin() + 5) == idrStart) << "the first unit is an IDR with its SPS";

    CH264Decoder decoder;
    ASSERT_TRUE(decoder.Open());
    int pictures = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        SCOPED_TRACE(i);
        // No access unit delimiter: each unit starts with a start code and no NAL of type 9.
        ASSERT_GE(units[i].size(), 5u);
        EXPECT_NE(9, units[i][4] & 0x1F);
        CDecodedPicture picture;
        CH264Decoder::Result result = decoder.Decode(units[i].data(), units[i].size(), picture);
        ASSERT_NE(CH264Decoder::Error, result);
        if (result == CH264Decoder::Picture) {
            ++pictures;
            EXPECT_EQ(size.width, picture.width);
            EXPECT_EQ(size.height, picture.height);
        }
    }
    // With 8 wanted, 6 pictures are enough: one unit may stay in the demultiplexer and one more
    // may yield no picture.
    EXPECT_GE(pictures, static_cast<int>(wanted) - 2);
}

// These rows repeat the table in QelFrameSize, so a size added there needs one here to be tested.
INSTANTIATE_TEST_SUITE_P(Setting3, QelCameraStream,
                         testing::Values(SizeSetting{0, 160, 120}, SizeSetting{2, 320, 240}, SizeSetting{3, 640, 480},
                                         SizeSetting{4, 720, 480}, SizeSetting{6, 1280, 720}),
                         [](const testing::TestParamInfo<SizeSetting>& info) {
                             // Gives names such as 640x480; test names may hold only letters,
                             // digits and underscores.
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

} // namespace

namespace {

// Faults asked through the instance's Knobs= entry at registration.
TEST(QelCameraKnobs, FaultsAskedAtRegistrationShowInTheStream)
{
    // No fixture here, because the cameras must be registered with knobs of their own; the test
    // does the COM and registration steps itself.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_NE(0, RegisterTestCameras(L"qel", L"[qel]\r\nKnobs=late,nosuch\r\n")) << "an unknown knob";
    ASSERT_EQ(0, RegisterTestCameras(L"qel", L"[qel]\r\nKnobs=late,noidr,big,pcr\r\n"));
    {
        // Lives in an inner block, so that the camera is released before the cameras are
        // unregistered and COM is closed.
        ComPtr<IBaseFilter> camera;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_VcamQel, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         camera.AsOut()));
        std::vector<Bytes> samples;
        ASSERT_NO_FATAL_FAILURE(RunCamera(camera, 8, samples));
        ASSERT_GE(samples.size(), 8u);
        Bytes stream;
        for (const Bytes& sample : samples)
            stream.insert(stream.end(), sample.begin(), sample.end());
        ExpectPackets(stream, true);
        size_t pcrPackets = 0;
        for (size_t at = 0; at < stream.size(); at += CTsMux::kPacketSize)
            if ((stream[at + 3] & 0x30) == 0x20 && (stream[at + 5] & 0x10) != 0)
                ++pcrPackets;
        // The camera puts one PCR packet ahead of each unit it sends, so 8 samples bring about as
        // many; one fewer is accepted.
        EXPECT_GE(pcrPackets, 7u);

        std::vector<Bytes> units = PesPayloads(stream);
        ASSERT_FALSE(units.empty());
        size_t biggest = 0;
        for (const Bytes& unit : units) {
            biggest = unit.size() > biggest ? unit.size() : biggest;
            // No IDR slice (5) and no SPS (7) anywhere in the unit.
            for (size_t i = 0; i + 4 < unit.size(); ++i) {
                // Matches the last three bytes of a four-byte start code too; the loop bound keeps
                // the type byte at i + 3 inside the unit.
                if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1) {
                    int type = unit[i + 3] & 0x1F;
                    ASSERT_NE(5, type);
                    ASSERT_NE(7, type);
                    if (type == 12)
                        break;   // filler up to the end
                }
            }
        }
        // The padded unit has kBigUnitSize bytes, 224096, which clears this bound.
        EXPECT_GE(biggest, 220000u);
    }
    ASSERT_EQ(0, UnregisterTestCameras());
    CoUninitialize();
}

} // namespace
