/*
 * Turns stored option types into pixels, frame rates, codes and bit rates through fixed tables.
 * The simple getters share one bounds-checked lookup. GetBitRate instead reads the size from the
 * store's option record, and for a conference it also writes a frame type back before saving.
 */
#include "foundation/OptionTables.h"

#include "foundation/AppGlobals.h"
#include "foundation/ConfigStore.h"

namespace {

// N is deduced from the array, so the bound follows when a table gains an entry. With four
// entries, index 3 is the last valid one and 4 gives 0.
template <unsigned N>
int Lookup(const int (&table)[N], unsigned index)
{
    return index < N ? table[index] : 0;
}

struct ConferenceRate {
    unsigned short bitRate;
    int frameType;
};

}  // namespace

int GetResolutionWidth(unsigned sizeType)
{
    static const int widths[] = {320, 320, 640, 800};
    return Lookup(widths, sizeType);
}

int GetQualityFrameRate(unsigned qualityType)
{
    static const int rates[] = {5, 10, 15, 25};
    return Lookup(rates, qualityType);
}

int GetResolutionCode(unsigned sizeType)
{
    static const int codes[] = {2, 3, 4, 6};
    return Lookup(codes, sizeType);
}

int GetFrameRateOfType(unsigned frameType)
{
    static const int rates[] = {5, 10, 15, 20, 25};
    return Lookup(rates, frameType);
}

unsigned short GetBitRate(CConfigStore& store, unsigned qualityType, unsigned mode)
{
    static const unsigned short recording[4][3] = {
        {256, 512, 1024},
        {512, 1024, 2048},
        {1024, 2048, 4096},
        {2048, 4096, 10240},
    };
    // Sizes 0 and 1 share a row.
    static const ConferenceRate conference[3][4] = {
        {{256, 0}, {512, 2}, {1024, 2}, {1024, 4}},
        {{512, 0}, {1024, 2}, {2048, 2}, {2048, 4}},
        {{1024, 0}, {2048, 2}, {4096, 1}, {4096, 2}},
    };

    COptionConfig* option = store.GetOptionConfig();
    unsigned short bitRate = 0;
    if (mode == BITRATE_RECORDING) {
        unsigned size = static_cast<unsigned>(option->record_resolution2);
        if (size < 4 && qualityType < 3)
            bitRate = recording[size][qualityType];
    } else if (mode == BITRATE_CONFERENCE) {
        unsigned size = static_cast<unsigned>(option->conference_resolution2);
        // Testing for 0 first keeps the unsigned subtraction from wrapping.
        unsigned row = size == 0 ? 0 : size - 1;
        // Guards the row as well. Size 3 with quality 2 reads row 2, giving bit rate 4096 and
        // frame type 1; an invalid pair leaves the stored frame type as it was.
        if (size < 4 && qualityType < 4) {
            bitRate = conference[row][qualityType].bitRate;
            option->conference_frame2 = conference[row][qualityType].frameType;
        }
    }
    store.SaveUserSettings();
    return bitRate;
}

unsigned short GetBitRate(unsigned qualityType, unsigned mode)
{
    // g_pAppConfig must already point to a store.
    return GetBitRate(*g_pAppConfig, qualityType, mode);
}
