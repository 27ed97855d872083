// One start of GDI+, shut down again when the object goes.
//
// Code that may only run while GDI+ is running (pictures made from PNG
// resources) asks IsRunning: some session object of this module is alive.
#pragma once

#include <windows.h>

class CGdiplusSession
{
public:
    CGdiplusSession();
    ~CGdiplusSession();
    CGdiplusSession(const CGdiplusSession&) = delete;
    CGdiplusSession& operator=(const CGdiplusSession&) = delete;

    bool IsStarted() const { return m_token != 0; }
    static bool IsRunning();

private:
    ULONG_PTR m_token;
};
