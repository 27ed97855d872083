// The conference client's control packets and its server event dispatcher.
#pragma once

class CMngrCtrlPacket
{
public:
    // Splits the event's text into fields and hands them to the handler of
    // the event number; numbers without a handler are ignored. UI thread only.
    void DispatchServerEvent(unsigned short command, unsigned short subValue, const wchar_t* text, int length);
};

extern CMngrCtrlPacket g_mngrCtrlPacket;
