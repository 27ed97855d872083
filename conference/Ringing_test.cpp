// The ring of an invitation as the invited user hears it: while the question
// shows, the conference window plays files\ringing.wav of the program folder
// at the speaker (the test PulseAudio's default sink, heard through its
// monitor): the two tones of the ring, a pause, and the ring again; once the
// question is answered the ring stops.
//
// The monitor delivers its first sound seconds late on a busy machine, so the
// test records a number of seconds of sound while the question shows, and
// again after it is answered.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "classlib/window/MessageBox.h"
#include "conference/DlgConfceEx.h"
#include "conference/MngrLoggedInUserList.h"
#include "foundation/AppGlobals.h"
#include "foundation/ConfigStore.h"
#include "foundation/LoadResString.h"
#include "foundation/PathUtils.h"
#include "brivant/BrivantApp.h"
#include "conference/WindowTestSupport.h"
#include "resources/resource.h"
#include "testsupport/MessagePump.h"
#include "testsupport/TestFolders.h"
#include "testsupport/ToneShare.h"
#include "testsupport/UnixShell.h"

using namespace brivant_test;

namespace {

const int kRate = 8000;
// 40 ms: a whole number of periods of both tones of the ring (600 and 800 Hz).
const size_t kBlock = 320;
const double kRingTones[] = {600, 800};

// What the speaker plays for seconds, as 16-bit samples at 8000 Hz. The
// monitor's recording may start seconds late on a busy machine, so the
// recording ends once it holds that much sound, not at a time; it gives up
// half a minute later.
std::vector<int16_t> ListenToSpeaker(const testsupport::ScratchFolder& scratch, int seconds)
{
    const std::wstring raw = scratch.File(L"speaker.raw");
    DeleteFileW(raw.c_str());
    const int limit = seconds + 30;
    const std::string command = "timeout " + std::to_string(limit) +
                                " parec --device=NullSpeaker.monitor --format=s16le --rate=8000 --channels=1 --raw"
                                " | head -c " + std::to_string(seconds * kRate * 2) + " > '" +
                                testsupport::UnixPath(raw) + "'";
    testsupport::RunUnixCommand(command, scratch.File(L"parec.result"), DWORD(limit + 10) * 1000);
    const std::string bytes = testsupport::ReadBytes(raw);
    std::vector<int16_t> samples(bytes.size() / 2);
    memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Each 40 ms block: whether it rings (loud, and mostly the ring's tones),
// and its share of each tone.
struct Block {
    bool ringing;
    double share[2];
};

std::vector<Block> Blocks(const std::vector<int16_t>& sound)
{
    std::vector<Block> blocks;
    for (size_t start = 0; start + kBlock <= sound.size(); start += kBlock) {
        int peak = 0;
        for (size_t n = start; n < start + kBlock; ++n)
            peak = std::max(peak, abs(int(sound[n])));
        Block block = {};
        block.share[0] = testsupport::ToneShare(&sound[start], kBlock, kRingTones[0], kRate);
        block.share[1] = testsupport::ToneShare(&sound[start], kBlock, kRingTones[1], kRate);
        // The trill changes tone within a block: a block of both tones
        // holds at least half its energy at them, any other sound far less.
        block.ringing = peak > 1000 && block.share[0] + block.share[1] > 0.4;
        blocks.push_back(block);
    }
    return blocks;
}

class RingingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_nUiType = UiType::Standard;
        g_strSkinFolder = L"\\skins";
        g_nLoginState = g_nPrevLoginState = LoginState::LoggedOut;
        CProductConfig* product = theApp.m_config.GetProductConfig();
        product->option_call_auto_answer = 0;
        product->option_call_auto_reject = 0;
        // The inviter is a logged-in user.
        const std::wstring bob = L"grp(bob)\x0001" L"Bob\x0001N\x0001N\x0001N\x0001N\x0001" L"0\x0001\x0001\x0002";
        g_mngrLoggedInUserList.Clear();
        g_mngrLoggedInUserList.ParseRecord(bob.c_str(), static_cast<int>(bob.size()));
        m_window = new CDlgConfceEx(nullptr);
        g_pConfceDlg = m_window;
        ASSERT_TRUE(m_window->CreateWindowFor(nullptr));
        testsupport::PumpFor(300);
    }
    void TearDown() override
    {
        if (m_window != nullptr) {
            m_window->DestroyWindow();
            delete m_window;
        }
        g_pConfceDlg = nullptr;
        g_mngrLoggedInUserList.Clear();
    }

    KeptWindowSettings m_kept;
    StillMedia m_media;
    LogCapture m_log{L"ringing.log"};
    CDlgConfceEx* m_window = nullptr;
};

// The question is answered No once the speaker was heard while it showed.
testsupport::ScratchFolder* g_scratch = nullptr;
std::vector<int16_t> g_whileAsked;
bool g_asked = false;
int ListenWhileAsked(HWND, const wchar_t* text, const wchar_t*, UINT)
{
    if (std::wstring(text).find(L"Bob") == std::wstring::npos)
        return IDOK;
    g_asked = true;
    g_whileAsked = ListenToSpeaker(*g_scratch, 6);
    return IDNO;
}

TEST_F(RingingTest, TheQuestionRingsWithTheProgramsSoundUntilItIsAnswered)
{
    ASSERT_TRUE(testsupport::FileExists(GetModuleFolderText().GetString() + std::wstring(L"\\files\\ringing.wav")))
        << "the ring where the window plays it";
    testsupport::ScratchFolder scratch(L"ringing");
    g_scratch = &scratch;
    g_asked = false;
    g_whileAsked.clear();
    MessageBoxHandler previous = SetMessageBoxHandler(&ListenWhileAsked);
    m_window->Meeting().OnInvitation(L"grp(bob)", 5, 1);
    testsupport::PumpUntil([this] { return m_log.Contains(L"CDlgConfceEx : invitation answered"); }, 30000);
    SetMessageBoxHandler(previous);
    ASSERT_TRUE(g_asked) << "the invitation's question showed";
    ASSERT_FALSE(g_whileAsked.empty()) << "the monitor was heard";
    const std::vector<int16_t> afterwards = ListenToSpeaker(scratch, 6);

    // The ring's two tones, each in blocks of its own share.
    const std::vector<Block> asked = Blocks(g_whileAsked);
    int ringing = 0, lowTone = 0, highTone = 0;
    for (const Block& block : asked) {
        ringing += block.ringing;
        lowTone += block.ringing && block.share[0] > 0.3;
        highTone += block.ringing && block.share[1] > 0.3;
    }
    EXPECT_GE(ringing, 10) << "at least 0.4 s of ringing in " << asked.size() << " blocks";
    EXPECT_GT(lowTone, 0);
    EXPECT_GT(highTone, 0);
    // It rings, pauses for most of a second, and rings again: the sound loops.
    size_t first = 0;
    while (first < asked.size() && !asked[first].ringing)
        ++first;
    size_t longestPause = 0, run = 0;
    bool ringsAfterPause = false;
    for (size_t i = first; i < asked.size(); ++i) {
        if (asked[i].ringing) {
            if (run >= 15)
                ringsAfterPause = true;
            longestPause = std::max(longestPause, run);
            run = 0;
        } else {
            ++run;
        }
    }
    EXPECT_TRUE(ringsAfterPause) << "longest pause " << longestPause * 40 << " ms";

    // Once answered, the ring is not heard any more: after the first second,
    // in which the sound device may still play what it held (a busy machine
    // holds more), two seconds or more stay silent, longer than the ring's
    // pause.
    const std::vector<Block> after = Blocks(afterwards);
    const size_t drained = 1000 / 40;
    int ringingAfter = 0;
    for (size_t i = drained; i < after.size(); ++i)
        ringingAfter += after[i].ringing;
    EXPECT_GT(after.size(), drained + 50) << "two seconds heard after the first";
    EXPECT_EQ(0, ringingAfter);
}

}  // namespace
