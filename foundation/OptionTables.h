// What the stored size, quality and frame-rate types of the option record
// mean in pixels, frames per second, camera codes and bit rates. The types are
// taken as unsigned, so a negative stored value gives 0.
#pragma once

class CConfigStore;

// Conference size type: 0 and 1 give 320, 2 gives 640, 3 gives 800; others 0.
int GetResolutionWidth(unsigned sizeType);
// Conference quality type: 5, 10, 15 or 25 frames per second; others 0.
int GetQualityFrameRate(unsigned qualityType);
// The camera extension unit's size code of a conference size type.
int GetResolutionCode(unsigned sizeType);
// Frame type: 5, 10, 15, 20 or 25 frames per second; others 0.
int GetFrameRateOfType(unsigned frameType);

enum { BITRATE_RECORDING = 0, BITRATE_CONFERENCE = 1 };

// Bit-rate code of a quality type: by "record.resolution2" for recording, by
// "conference.resolution2" for the conference, where it also stores the frame
// type that goes with it into "conference.frame2". Every call saves the user
// file, also when nothing changed. The program's store.
unsigned short GetBitRate(unsigned qualityType, unsigned mode);
unsigned short GetBitRate(CConfigStore& store, unsigned qualityType, unsigned mode);
