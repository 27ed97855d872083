// Putting a finished recording at the path the user chose, whole or not at
// all, and telling beforehand whether a folder's volume can hold it.
//
// A move across volumes copies, and a copy that runs out of room (a full
// disk) leaves a cut file; one made over the user's file has destroyed it.
// PlaceFileWhole copies beside the target under a temporary name and puts
// the copy in place with one rename, so the target is either the whole new
// file or what it was.
#pragma once

#include <windows.h>

#include <cstdint>

// Moves source to target, replacing a file there: renamed when both lie on
// one volume, else copied to a temporary file in target's folder that is
// then renamed onto target, and source removed. On failure (false, the
// system's error in *error when given) target is as it was, no temporary is
// left and source stays.
bool PlaceFileWhole(const wchar_t* source, const wchar_t* target, DWORD* error = nullptr);

// False only when the volume of path's folder is known to have less free
// room than bytes: a file of that many bytes cannot be put there. A folder
// whose room cannot be read is taken to have it.
bool FolderHasRoomFor(const wchar_t* path, uint64_t bytes);

// The size of a file, 0 when it cannot be read.
uint64_t FileBytes(const wchar_t* path);
