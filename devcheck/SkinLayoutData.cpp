#include "devcheck/SkinLayoutData.h"

const SkinPictureRow kSkinPictureTable[kSkinPictureRowCount] = {
    {1, kSkinNoKey, 206},   {4, kSkinNoKey, 208},   {4, kSkinNoKey, 209},   {4, kSkinMagenta, 212},
    {4, kSkinMagenta, 213}, {4, kSkinMagenta, 210}, {4, kSkinMagenta, 211}, {4, kSkinMagenta, 214},
    {4, kSkinMagenta, 215}, {4, kSkinNoKey, 216},   {4, kSkinNoKey, 221},   {4, kSkinNoKey, 217},
    {4, kSkinNoKey, 218},   {1, kSkinNoKey, 220},   {1, kSkinNoKey, 222},   {1, kSkinNoKey, 223},
    {1, kSkinNoKey, 224},   {1, kSkinNoKey, 225},   {1, kSkinNoKey, 226},   {1, kSkinNoKey, 227},
    {1, kSkinNoKey, 148},   {1, kSkinNoKey, 149},   {1, kSkinNoKey, 150},
};

namespace {

// Slot numbers of the pictures.
enum {
    Background = 0,
    Close = 1,
    CloseAccept = 2,
    TestButton = 9,
    WideButton = 10,
    SpeakerIcon = 11,
    SmallButton = 12,
    Success = 13,
    Failure = 14,
    MicIcon = 17,
    SpeakerSmall = 18,
    MicSmall = 19,
    MeterFrame = 20,
    CheckMark = 22,
};

// The whole picture of each slot (all states side by side), as the skin
// pictures are drawn.
constexpr int kSlotSize[kSkinPictureRowCount][2] = {
    {624, 573}, {56, 14},  {376, 27}, {284, 145}, {284, 145}, {284, 145}, {284, 145}, {284, 145},
    {284, 145}, {416, 23}, {520, 27}, {256, 64},  {320, 25},  {64, 64},   {64, 64},   {16, 16},
    {16, 16},   {64, 64},  {32, 32},  {32, 32},   {30, 21},   {16, 16},   {20, 19},
};

// A picture at (x, y) from the client area's top-left corner.
constexpr SkinItemGeometry Picture(int id, int slot, int x, int y)
{
    return {id, kSlotSize[slot][0], kSlotSize[slot][1], {1, 2, 0, 0}, {x, y, 0, 0}, slot};
}

// A picture whose top-right (or bottom-right) corner keeps its distance to
// the client area's right (and bottom) edge.
constexpr SkinItemGeometry Corner(int id, int slot, int topAnchor, int fromRight, int y)
{
    return {id, kSlotSize[slot][0], kSlotSize[slot][1], {3, topAnchor, 0, 0}, {fromRight, y, 0, 0}, slot};
}

// A control in the rectangle (left, top, right, bottom).
constexpr SkinItemGeometry Box(int id, int left, int top, int right, int bottom, int slot = -1)
{
    return {id, 0, 0, {1, 2, 1, 2}, {left, top, right, bottom}, slot};
}

}  // namespace

// The wizard's client area is 624 x 573: a caption band, the step header, a
// white panel with the step tabs on the left, the start panel's device list
// in the middle (x 100..300) and the step pages on the right (x 316..585),
// and the closing buttons at the bottom.
const SkinItemGeometry kSkinItems[kSkinItemCount] = {
    {4241, 624, 573, {0, 0, 0, 0}, {6, 1, 0, 0}, Background},
    Corner(4242, Close, 2, 25, 11),
    Corner(4243, CloseAccept, 4, 114, 44),
    Box(4244, 20, 530, 250, 547),
    // Start panel: a test button, the step tabs (normal and current) and check marks per device kind.
    Picture(4245, TestButton, 143, 194),
    Picture(4246, TestButton, 143, 344),
    Picture(4247, TestButton, 143, 494),
    Picture(4248, 3, 20, 79),
    Picture(4249, 4, 20, 79),
    Picture(4250, 5, 20, 229),
    Picture(4251, 6, 20, 229),
    Picture(4252, 7, 20, 379),
    Picture(4253, 8, 20, 379),
    Picture(4254, CheckMark, 85, 175),
    Picture(4255, CheckMark, 85, 329),
    Picture(4256, CheckMark, 85, 475),
    // Device kind names, what each test needs, the prompt.
    Box(4257, 105, 90, 300, 110),
    Box(4258, 105, 240, 300, 260),
    Box(4259, 105, 390, 300, 410),
    Box(4260, 105, 114, 300, 188),
    Box(4261, 105, 264, 300, 338),
    Box(4262, 105, 414, 300, 488),
    Box(4263, 343, 276, 555, 323),
    // Speaker page of CheckDevice.
    Picture(4264, Success, 418, 88),
    Picture(4265, Failure, 418, 88),
    Picture(4266, SpeakerIcon, 418, 88),
    Picture(4267, SmallButton, 364, 348),
    Picture(4268, SmallButton, 456, 348),
    Picture(4269, SmallButton, 410, 430),
    Picture(4270, WideButton, 385, 430),
    Box(4271, 316, 382, 585, 398),
    Box(4272, 316, 400, 585, 425),
    Box(4273, 316, 440, 400, 458),
    Box(4274, 405, 436, 585, 536),
    Box(4275, 316, 160, 585, 195),
    Box(4276, 316, 210, 585, 230),
    Box(4277, 316, 235, 585, 310),
    Box(4278, 316, 320, 585, 340),
    // Microphone page of CheckDevice.
    Picture(4279, Success, 418, 88),
    Picture(4280, Failure, 418, 88),
    Picture(4281, MicIcon, 418, 88),
    Picture(4282, SmallButton, 364, 362),
    Picture(4283, SmallButton, 456, 362),
    Picture(4284, SmallButton, 410, 430),
    Picture(4285, WideButton, 385, 430),
    Box(4286, 316, 335, 585, 356, MeterFrame),
    Box(4287, 316, 392, 585, 408),
    Box(4288, 316, 410, 585, 435),
    Box(4289, 316, 446, 400, 464),
    Box(4290, 405, 442, 585, 542),
    Box(4291, 316, 160, 585, 195),
    Box(4292, 316, 200, 585, 220),
    Box(4293, 316, 222, 585, 300),
    Box(4294, 316, 305, 585, 330),
    // Total-audio page of CheckDevice, with the places the speaker and
    // microphone controls move to (4308..4312).
    Picture(4295, Success, 418, 88),
    Picture(4296, WideButton, 385, 430),
    Picture(4297, SmallButton, 340, 452),
    Picture(4298, WideButton, 430, 451),
    Picture(4299, SpeakerSmall, 316, 168),
    Picture(4300, MicSmall, 316, 228),
    Box(4301, 352, 166, 450, 184),
    Box(4302, 352, 226, 450, 244),
    Box(4303, 316, 160, 585, 195),
    Box(4304, 316, 88, 585, 160),
    Box(4305, 316, 336, 585, 354),
    Box(4306, 316, 356, 585, 440),
    Box(4307, 316, 284, 420, 300),
    Box(4308, 455, 224, 585, 324),
    Box(4309, 455, 164, 585, 264),
    Box(4310, 316, 302, 585, 323),
    Box(4311, 352, 250, 585, 275),
    Box(4312, 352, 190, 585, 215),
    // Video page of CheckDevice.
    Picture(4313, Success, 418, 88),
    Picture(4314, Failure, 418, 88),
    Picture(4315, SmallButton, 364, 258),
    Picture(4316, SmallButton, 456, 258),
    Picture(4317, WideButton, 385, 430),
    Picture(4318, SmallButton, 410, 465),
    Picture(4319, WideButton, 385, 430),
    Box(4320, 365, 92, 537, 221),
    Box(4321, 316, 160, 585, 195),
    Box(4322, 316, 210, 585, 300),
    Box(4323, 316, 230, 585, 250),
    Box(4324, 316, 300, 400, 318),
    Box(4325, 405, 296, 585, 396),
    // Speaker page of CheckDevice2.
    Picture(4326, Success, 418, 88),
    Picture(4327, Failure, 418, 88),
    Picture(4328, SpeakerIcon, 418, 88),
    Picture(4329, SmallButton, 364, 200),
    Picture(4330, SmallButton, 456, 200),
    Picture(4331, SmallButton, 410, 430),
    Picture(4332, WideButton, 385, 430),
    Box(4333, 316, 240, 585, 256),
    Box(4334, 316, 258, 585, 283),
    Box(4335, 316, 300, 400, 318),
    Box(4336, 405, 296, 585, 396),
    Box(4337, 316, 160, 585, 195),
    Box(4338, 316, 210, 585, 300),
    Box(4339, 316, 170, 585, 195),
    // Microphone page of CheckDevice2.
    Picture(4340, Success, 418, 88),
    Picture(4341, Failure, 418, 88),
    Picture(4342, MicIcon, 418, 88),
    Picture(4343, SmallButton, 364, 258),
    Picture(4344, SmallButton, 456, 258),
    Picture(4345, SmallButton, 410, 430),
    Picture(4346, WideButton, 385, 430),
    Box(4347, 316, 230, 585, 251, MeterFrame),
    Box(4348, 316, 292, 585, 324),
    Box(4349, 316, 326, 585, 351),
    Box(4350, 316, 364, 400, 382),
    Box(4351, 405, 360, 585, 460),
    Box(4352, 316, 160, 585, 195),
    Box(4353, 316, 160, 585, 200),
    Box(4354, 316, 205, 585, 225),
    // Video page of CheckDevice2.
    Picture(4355, Success, 418, 88),
    Picture(4356, Failure, 418, 88),
    Picture(4357, SmallButton, 364, 250),
    Picture(4358, SmallButton, 456, 250),
    Picture(4359, WideButton, 385, 430),
    Picture(4360, SmallButton, 410, 465),
    Picture(4361, WideButton, 385, 430),
    Box(4362, 365, 92, 537, 221),
    Box(4363, 316, 160, 585, 195),
    Box(4364, 340, 320, 560, 360),
    Box(4365, 316, 228, 585, 246),
    Box(4366, 316, 368, 400, 386),
    Box(4367, 405, 364, 585, 464),
    Box(4368, 316, 398, 400, 416),
    Box(4369, 405, 394, 585, 494),
    Box(4370, 316, 428, 400, 446),
    Box(4371, 405, 424, 530, 449),
    Box(4372, 535, 428, 585, 446),
};

namespace {

// Places shared by the pages: a result's heading and its short or long explanation.
constexpr SkinRect kHeading = {316, 160, 585, 195};
constexpr SkinRect kShortText = {316, 210, 585, 300};
constexpr SkinRect kLongText = {316, 205, 585, 420};
constexpr SkinRect kHidden = {0, 0, 0, 0};

const SkinRect kSpeaker1[5 * 4] = {
    kHidden,  kHidden,              kHidden,              {316, 270, 585, 320},
    kHidden,  kHidden,              kHidden,              {316, 300, 585, 340},
    kHeading, {316, 210, 585, 230}, {316, 235, 585, 310}, {316, 320, 585, 340},
    kHeading, kHidden,              kShortText,           kHidden,
    kHeading, kHidden,              kLongText,            kHidden,
};
const SkinRect kMic1[5 * 4] = {
    kHeading, kHidden,              kHidden,              {316, 305, 585, 330},
    kHeading, {316, 200, 585, 220}, {316, 222, 585, 300}, {316, 305, 585, 330},
    kHeading, {316, 200, 585, 220}, {316, 222, 585, 300}, {316, 305, 585, 330},
    kHeading, kHidden,              kShortText,           kHidden,
    kHeading, kHidden,              kLongText,            kHidden,
};
const SkinRect kVoice1[2 * 2] = {
    kHidden,  {316, 88, 585, 160},
    kHeading, {316, 300, 585, 340},
};
const SkinRect kVideo1[3 * 2] = {
    kHidden,  kHidden,
    kHeading, kShortText,
    kHeading, kLongText,
};
const SkinRect kSpeaker2[5 * 2] = {
    kHidden,  kHidden,
    kHidden,  kHidden,
    kHidden,  kHidden,
    kHeading, kShortText,
    kHeading, kLongText,
};
const SkinRect kMic2[5 * 2] = {
    kHidden,  {316, 160, 585, 200},
    kHidden,  kHidden,
    kHidden,  kHidden,
    kHeading, kShortText,
    kHeading, kLongText,
};
const SkinRect kVideo2[3 * 2] = {
    {317, 178, 585, 215}, {340, 320, 560, 360},
    kHeading,             kShortText,
    kHeading,             kLongText,
};

}  // namespace

const SkinPlacementTable kSkinPlacementTables[kSkinPlacementTableCount] = {
    {2, 5, 4275, 4, kSpeaker1}, {7, 5, 4291, 4, kMic1},   {12, 2, 4303, 2, kVoice1}, {14, 3, 4321, 2, kVideo1},
    {2, 5, 4337, 2, kSpeaker2}, {7, 5, 4352, 2, kMic2}, {14, 3, 4363, 2, kVideo2},
};
