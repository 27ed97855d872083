// A tone played into the microphone source of the test environment (the
// PulseAudio sink "micsink", whose monitor is the default source) by the
// host's pacat, from the object's making to its end: what every wave-in
// device of the prefix then hears.
//
//   HostTone tone(folder, 1000);
//   ASSERT_TRUE(tone.started);
#pragma once

#include "testsupport/TestFolders.h"
#include "testsupport/UnixShell.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

class HostTone
{
public:
    // folder keeps the tone's samples (8 kHz mono, two minutes) while it plays.
    HostTone(const testsupport::ScratchFolder& folder, double frequency, int amplitude = 12000)
        : m_pid(folder.File(L"tone.pid")), m_result(folder.File(L"tone.result"))
    {
        const int rate = 8000, seconds = 120;
        const double pi = 3.14159265358979323846;
        std::string samples(size_t(rate) * seconds * 2, '\0');
        for (int i = 0; i < rate * seconds; ++i) {
            int16_t s = int16_t(amplitude * std::sin(2 * pi * frequency * i / rate));
            memcpy(&samples[size_t(i) * 2], &s, 2);
        }
        const std::wstring tone = folder.File(L"tone.raw");
        testsupport::WriteBytes(tone, samples);
        started = testsupport::RunUnixCommand("pacat --device=micsink --format=s16le --rate=8000 --channels=1 --raw '" +
                                                  testsupport::UnixPath(tone) + "' </dev/null >/dev/null 2>&1 & echo $! > '" +
                                                  testsupport::UnixPath(m_pid) + "'",
                                              m_result, 10000) == 0;
    }
    ~HostTone() { testsupport::RunUnixCommand("kill $(cat '" + testsupport::UnixPath(m_pid) + "')", m_result, 10000); }
    HostTone(const HostTone&) = delete;
    HostTone& operator=(const HostTone&) = delete;

    bool started = false;

private:
    std::wstring m_pid, m_result;
};
