/*
 * Turns the launcher's command line into LaunchArgs, and LaunchArgs into the parameter text for
 * the client, both as comma-separated fields told apart by their position alone.
 */
#include "launcher/LaunchArgs.h"

#include "foundation/PktParser.h"

LaunchArgs ParseLaunchArgsText(const std::wstring& commandLine)
{
    std::wstring text = commandLine + L",";
    CPktParserW parser(L',', L',');
    parser.Parse(text.c_str(), int(text.size()));
    LaunchArgs args;
    // Field 0, the launcher's own path, is not kept; with fewer than five fields args goes back as
    // built, launched 0.
    if (parser.GetCount() < 5)
        return args;
    args.launched = 1;
    args.programPath = parser.GetAt(1);
    args.serverAddress = parser.GetAt(2);
    args.field4 = parser.GetAt(3);
    args.field5 = parser.GetAt(4);
    return args;
}

std::wstring BuildLaunchParameters(const LaunchArgs& args, const std::wstring& programFolder)
{
    if (!args.launched)
        return L"Halvenix,Orvel," + programFolder + L",";
    std::wstring text = L"," + programFolder + L"," + args.serverAddress.Str() + L"," + args.field4.Str() + L"," +
                        args.field5.Str();
    return text + std::wstring(8, L',');
}
