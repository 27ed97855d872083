// The assembling program's daily log, one stamped line per call, from any
// thread, in "YYYYMMDD.log" of the log folder under the user's documents. A
// line that cannot be written is dropped without a word.
#pragma once

#include <string>

// The log folder ("<documents>\RuvoReelsmith\Log"); empty without a documents folder.
std::string ToolLogFolder();

void WriteToolLog(const char* text);
// printf rules; the tag "[RuvoReelsmith] " goes first.
void WriteToolLogF(const char* format, ...);
