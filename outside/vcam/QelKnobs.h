// The faults the Qel test camera can be asked for. Pure core: no Windows header.
#pragma once

#include <string>

// Faults a test may ask of the camera (the class value "Knobs", written at
// registration from the instance's Knobs= entry, comma separated).
struct QelKnobs
{
    bool lateStart = false;   // "late": the first sample leaves after 2.5 s
    bool noIdr = false;       // "noidr": never an IDR access unit
    bool bigUnit = false;     // "big": the second access unit is padded past 220,000 bytes
    bool pcrPackets = false;  // "pcr": an adaptation-only packet with a PCR before every PES
};

// False for an unknown name; an empty text asks for none.
bool ParseQelKnobs(const std::wstring& text, QelKnobs& knobs);
