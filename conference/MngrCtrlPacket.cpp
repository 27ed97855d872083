#include "conference/MngrCtrlPacket.h"

#include "foundation/LoggerBinding.h"
#include "foundation/PktParser.h"

void CMngrCtrlPacket::DispatchServerEvent(unsigned short command, unsigned short, const wchar_t* text, int length)
{
    // The event handlers come with the conference client; until then each
    // event is logged with its first field, which names the event's subject.
    CPktParserW parser;
    parser.Parse(text, length);
    const wchar_t* first = parser.GetCount() > 0 ? parser.GetAt(0) : L"";
    LogWriteln(0, L"DispatchServerEvent : %u, length %d, field 0 \"%s\"", command, length, first ? first : L"");
}
