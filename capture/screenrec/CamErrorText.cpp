/*
 * Maps a capture SDK error code to a constant string through a table lookup, so callers get a
 * pointer they must not free.
 */
#include "capture/screenrec/CamErrorText.h"

namespace screenrec {

const char* CamErrorText(int code)
{
    // Position is the code: an entry added in the middle would shift the text of each later code.
    static const char* const texts[] = {
        ": Invalid Capture State",
        ": Invalid Parameter",
        ": Temp Folder Uninitialized",
        ": Output File Uninitialized",
        ": Invalid Input",
        ": No video callback defined",
        ": No Wavein Device",
        ": Resource allocation failed",
        ": Rendering AVI failed",
        ": Video file open failed",
        ": Video file write failed",
        ": Audio file conversion failed",
        ": Audio format invalid",
        ": Audio format unavailable",
        ": Audio device open failed",
        ": Audio device start failed",
        ": Audio file open failed",
        ": Audio file write failed",
        ": Avi Unsupported registry problem",
        ": Unable to open video codec",
        ": Unable to get video codec format",
        ": Unable to get video codec info",
        ": Video compression failed",
    };
    const int count = int(sizeof(texts) / sizeof(texts[0]));
    // Code 7 reads texts[6], ": No Wavein Device"; 0 and 24 fall outside the table.
    return code >= 1 && code <= count ? texts[code - 1] : ": Unknown Error";
}

}  // namespace screenrec
