// The crossbar router of an analog camera: every chain of crossbars between
// a physical input and the camera's analog video input, and routing one of
// them. A chain holds one record per crossbar, from the farthest crossbar
// (whose input is a physical connector) to the one next to the camera.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <vector>

#include "classlib/com/ComPtr.h"

struct RoutingRecord
{
    long inputIndex = -1;
    long outputIndex = -1;
    long relatedInput = -1;    // the audio pins that follow the video pins; -1 none
    long relatedOutput = -1;
    ComPtr<IAMCrossbar> crossbar;
    long inputPhysicalType = 0;
    long outputPhysicalType = 0;
    int depth = 0;             // 0 at the crossbar next to the camera
};

typedef std::vector<RoutingRecord> RoutingChain;
typedef std::vector<RoutingChain> RoutingList;

class CrossbarRouter
{
public:
    // Walks the crossbars upstream of the camera's analog video input pin;
    // false when no crossbar is connected there.
    bool Create(IPin* analogInput);

    int InputCount() const { return static_cast<int>(m_chains.size()); }
    // The physical connector type of an input (its farthest crossbar's input).
    long InputType(int index) const;
    // The connector's name, copied into buffer up to length characters.
    void InputName(int index, char* buffer, int length) const;
    bool Route(int index);
    int CurrentInput() const { return m_current; }

private:
    // Walks upstream from an input pin at the given depth; false when no
    // crossbar lies behind it (the end of a chain, or at depth 0 failure).
    bool Walk(IPin* input, int depth, std::vector<RoutingRecord>& path);

    RoutingList m_chains;
    int m_current = -1;
};

// The name of a DirectShow physical connector type ("Video Tuner" …, "Unknown").
const char* PhysicalConnectorName(long type);
