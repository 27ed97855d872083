// What VantRecoder appends to "CamStartCapture Error" for a capture SDK
// error code. Pure core.
#pragma once

namespace screenrec {

// ": Invalid Capture State" for 1 ... ": Video compression failed" for 23,
// ": Unknown Error" for any other code.
const char* CamErrorText(int code);

}  // namespace screenrec
