// The recorder behind the VantRecoder exports: one capture object of the
// TSCREC3 SDK with the codec settings the recorder keeps for it.
#pragma once

#include <windows.h>

#include <vector>

class ScreenRecorder
{
public:
    // codec 0 means 'MP43'.
    ScreenRecorder(DWORD codec, int quality);
    // Destroys the SDK's capture object, when one was made.
    ~ScreenRecorder();
    ScreenRecorder(const ScreenRecorder&) = delete;
    ScreenRecorder& operator=(const ScreenRecorder&) = delete;

    // Makes the SDK's capture object and gives it the codec settings; false
    // when the SDK makes none.
    bool Create();

    bool StartRecord(HWND owner, const char* aviPath, int left, int top, int right, int bottom, int fps, DWORD codec,
                     int quality, BOOL recordCursor, BOOL audioOn, int audioDevice);
    // Returns once the SDK reports the capture finished, or after the time-out.
    void StopRecord();
    bool IsStopping() const { return m_stopping; }
    void PauseRecord();
    void ResumeRecord();

    bool VideoSetup(DWORD* codecOut);
    bool GetSelectedCodecName(char* out) const;

private:
    void StoreCodec(DWORD codec, int quality);
    void ApplyCodecSettings();

    int m_handle = 0;  // the SDK's capture object; 0 = none
    std::vector<BYTE> m_codecState;
    DWORD m_codec = 0;
    int m_keyFrameRate = 80;
    int m_dataRate = 0;
    int m_quality = 0;
    bool m_stopping = false;  // a stop waits for the SDK
};
