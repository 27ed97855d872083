/*
 * Carries voice between a microphone, G.711 packets and a speaker, with API calls and one engine
 * thread meeting in state guarded by m_lock. Calls change channels, devices and recordings; Run
 * wakes for each tick, TickUnderLock captures, encodes, mixes and plays, and Tick then sends the
 * packets with m_lock released. ReceivedPacket feeds the other direction by queueing decoded
 * frames for the next ticks. Where both locks are needed, m_sendLock comes before m_lock. Init has
 * to come first for ticks to run, and Terminate joins the thread before it tears down what the
 * ticks use.
 */
#include "outside/gipsvoice/GipsVoiceEngine.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "codec/g711/G711.h"
#include "outside/gipsvoice/WavFormat.h"
#include "outside/include/transcript.h"

namespace {

// The last field follows from the format: 8000 samples a second at 8 bits each is 64000 bits a
// second. GetCodec copies these records out whole, and SetSendCodec accepts the same names and
// format back.
const GIPS_CodecRecord kMuLaw = {0, "PCMU", GIPS_SAMPLE_RATE, GIPS_FRAME_SAMPLES, 1, 64000};
const GIPS_CodecRecord kALaw = {8, "PCMA", GIPS_SAMPLE_RATE, GIPS_FRAME_SAMPLES, 1, 64000};

// Gives an empty string for a variable that is unset, empty or longer than 1023 characters, so
// callers treat all three alike. Characters outside ASCII become '?', which suits lists of names
// and numbers but not paths.
std::string Environment(const wchar_t* name)
{
    wchar_t value[1024];
    DWORD n = GetEnvironmentVariableW(name, value, 1024);
    if (n == 0 || n >= 1024)
        return std::string();
    std::string text;
    for (DWORD i = 0; i < n; ++i)
        text += value[i] < 128 ? static_cast<char>(value[i]) : '?';
    return text;
}

// Keeps the wide characters, so a path with letters outside ASCII still opens. As in Environment,
// a value that does not fit the buffer counts as unset instead of being cut to a different path.
std::wstring EnvironmentPath(const wchar_t* name)
{
    wchar_t value[MAX_PATH * 4];
    DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH * 4);
    if (n == 0 || n >= MAX_PATH * 4)
        return std::wstring();
    return std::wstring(value, n);
}

// "20*12,26" gives twelve 20s and one 26.
std::vector<int> ParseList(const std::string& text)
{
    std::vector<int> values;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        std::string item = text.substr(start, end - start);
        // atoi stops at the first character that is no digit, so "20*12" reads as 20 here and the
        // count 12 is read after the star. An empty item between two commas gives one 0, while a
        // trailing comma adds nothing. A count of zero or less adds nothing either.
        int value = atoi(item.c_str());
        size_t star = item.find('*');
        int count = star == std::string::npos ? 1 : atoi(item.c_str() + star + 1);
        for (int i = 0; i < count && values.size() < 100000; ++i)
            values.push_back(value);
        start = end + 1;
    }
    return values;
}

// False means the file could not be opened; whether the bytes make sense is left to the caller,
// which passes them to ParseWav.
bool ReadFileBytes(const wchar_t* path, std::vector<uint8_t>& bytes)
{
    FILE* file = _wfopen(path, L"rb");
    if (file == nullptr)
        return false;
    bytes = ReadToEnd(file);
    fclose(file);
    return true;
}

// Returns raw counter ticks, not milliseconds: a reader of the times file must divide differences
// by the counter's frequency.
long long PerformanceCounter()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// Clamps instead of letting the cast wrap: a sum of 40000 becomes 32767, where a plain cast would
// give -25536, a loud click.
int16_t Saturate(int value)
{
    return static_cast<int16_t>(value > 32767 ? 32767 : (value < -32768 ? -32768 : value));
}

}  // namespace

CGipsVoiceEngine::CGipsVoiceEngine() : m_lock(new CCriticalSection), m_sendLock(new CCriticalSection)
{
}

CGipsVoiceEngine::~CGipsVoiceEngine()
{
    // Runs when the DLL unloads, under the loader lock: a thread still running
    // cannot be joined here, so its locks are left to the process's end.
    if (m_thread.IsValid()) {
        m_sendLock.release();
        m_lock.release();
    }
}

// Commas are put round both the list and the name so that only a whole name matches: "Init" is not
// found inside "SetInitFlag". Blanks are not trimmed, so in "Init, GetCodec" the second name does
// not match. The variable is read at each call, so a test can change it between calls.
bool CGipsVoiceEngine::Fails(const char* operation)
{
    std::string list = "," + Environment(L"OUTSIDE_GIPS_FAIL") + ",";
    return list.find("," + std::string(operation) + ",") != std::string::npos;
}

void CGipsVoiceEngine::Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendTranscriptLineToEnvV(L"OUTSIDE_GIPS_LOG", format, args);
    va_end(args);
}

// Logs the call with its result and hands the result back, so a method can log and return in one
// statement. Methods that change state mostly call it with m_lock still held, which keeps the
// transcript lines in the order of the changes.
int CGipsVoiceEngine::Result(int result, const char* format, ...)
{
    char call[512];
    va_list args;
    va_start(args, format);
    int n = _vsnprintf(call, sizeof(call) - 1, format, args);
    va_end(args);
    // _vsnprintf returns a negative number when the text is cut and then writes no terminator. The
    // buffer's last byte is kept out of its reach, so a terminator fits at index 511 even then.
    call[n < 0 ? sizeof(call) - 1 : static_cast<size_t>(n)] = '\0';
    // The finished text goes in as an argument, not as the format, so a percent sign in a file
    // path is printed as it is.
    Log("%s -> %d", call, result);
    return result;
}

// A second Init while the thread runs starts nothing and still returns 0. m_lock does not cover
// m_thread and m_stopEvent, so Init and Terminate must not run at the same time.
int CGipsVoiceEngine::Init()
{
    if (Fails("Init"))
        return Result(-1, "Init()");
    if (!m_thread.IsValid()) {
        SetInitialised(true);
        // The event has to exist before the thread does, since Run waits on it in its first pass.
        m_stopEvent.Create(true, false);
        m_thread.Attach(CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr));
        if (!m_thread.IsValid()) {
            // Undoes the steps above, so that a later Init starts from the same state as the
            // first.
            m_stopEvent.Close();
            SetInitialised(false);
            return Result(-1, "Init()");
        }
    }
    return Result(0, "Init()");
}

// The thread is joined before m_lock is taken: a tick needs that lock, so waiting for the thread
// while holding it would deadlock. For a like reason a transport must not call this from
// SendPacket, which runs on the very thread being waited for.
int CGipsVoiceEngine::Terminate()
{
    if (m_thread.IsValid()) {
        m_stopEvent.Set();
        m_thread.Wait();
        m_thread.Close();
        m_stopEvent.Close();
    }
    // From here no tick can run, so devices, files and channels can go in one sweep. Volumes, gain
    // control, echo setting and chosen devices are kept for a later Init, as is m_outputStarted,
    // so a second session goes on appending to the same output WAV.
    CCriticalSectionLock lock(*m_lock);
    CloseInput();
    CloseOutput();
    if (m_micRecording != nullptr)
        fclose(m_micRecording);
    if (m_playoutRecording != nullptr)
        fclose(m_playoutRecording);
    m_micRecording = nullptr;
    m_playoutRecording = nullptr;
    m_channels.clear();
    // Channel numbers start at 0 again, so a number kept from before Terminate may later name a
    // different channel.
    m_nextChannel = 0;
    m_initialised = false;
    m_startFlag = 0;
    m_initFlag = 0;
    m_inputLevel = 0;
    return Result(0, "Terminate()");
}

void CGipsVoiceEngine::SetInitialised(bool on)
{
    CCriticalSectionLock lock(*m_lock);
    m_initialised = on;
}

int CGipsVoiceEngine::SetStartFlag(int on)
{
    CCriticalSectionLock lock(*m_lock);
    m_startFlag = on;
    return Result(0, "SetStartFlag(%d)", on);
}

int CGipsVoiceEngine::SetInitFlag(int on)
{
    CCriticalSectionLock lock(*m_lock);
    m_initFlag = on;
    return Result(0, "SetInitFlag(%d)", on);
}

int CGipsVoiceEngine::SetEchoCancel(bool on)
{
    CCriticalSectionLock lock(*m_lock);
    m_echoCancel = on;
    return Result(0, "SetEchoCancel(%d)", on ? 1 : 0);
}

// Both ends of 0 to 255 are allowed. A value outside is refused and the earlier volume stays.
int CGipsVoiceEngine::SetSpeakerVolume(int volume)
{
    if (volume < 0 || volume > 255)
        return Result(-1, "SetSpeakerVolume(%d)", volume);
    CCriticalSectionLock lock(*m_lock);
    m_speakerVolume = volume;
    return Result(0, "SetSpeakerVolume(%d)", volume);
}

int CGipsVoiceEngine::GetSpeakerVolume()
{
    CCriticalSectionLock lock(*m_lock);
    int volume = m_speakerVolume;
    return Result(volume, "GetSpeakerVolume()");
}

int CGipsVoiceEngine::SetMicVolume(int volume)
{
    if (volume < 0 || volume > 255)
        return Result(-1, "SetMicVolume(%d)", volume);
    CCriticalSectionLock lock(*m_lock);
    m_micVolume = volume;
    return Result(0, "SetMicVolume(%d)", volume);
}

int CGipsVoiceEngine::GetMicVolume()
{
    CCriticalSectionLock lock(*m_lock);
    int volume = m_micVolume;
    return Result(volume, "GetMicVolume()");
}

int CGipsVoiceEngine::SetAGC(int on)
{
    CCriticalSectionLock lock(*m_lock);
    // Any nonzero argument is stored as 1, so GetAGC answers 0 or 1, while the transcript shows
    // the argument as passed.
    m_agc = on ? 1 : 0;
    return Result(0, "SetAGC(%d)", on);
}

int CGipsVoiceEngine::GetAGC()
{
    CCriticalSectionLock lock(*m_lock);
    int on = m_agc;
    return Result(on, "GetAGC()");
}

// Checks and stores the choice without opening anything. With two wave-in devices, inputs 0 and 1
// pass, 2 is refused, and -1 means the wave mapper. A device that is already open stays in use
// until it is closed; OpenInput and Play read the new numbers at their next open.
int CGipsVoiceEngine::SetSoundDevices(int input, int output)
{
    if (Fails("SetSoundDevices"))
        return Result(-1, "SetSoundDevices(%d, %d)", input, output);
    // A device taken from a file needs no sound device.
    bool inputFile = !EnvironmentPath(L"OUTSIDE_GIPS_INPUT_WAV").empty();
    bool outputFile = !EnvironmentPath(L"OUTSIDE_GIPS_OUTPUT_WAV").empty();
    if ((!inputFile && input != -1 && (input < 0 || static_cast<UINT>(input) >= waveInGetNumDevs())) ||
        (!outputFile && output != -1 && (output < 0 || static_cast<UINT>(output) >= waveOutGetNumDevs())))
        return Result(-1, "SetSoundDevices(%d, %d)", input, output);
    CCriticalSectionLock lock(*m_lock);
    m_inputDevice = input;
    m_outputDevice = output;
    // Play gives up on wave-out after one failed open; clearing the flag lets it try again with
    // the new choice.
    m_waveOutFailed = false;
    return Result(0, "SetSoundDevices(%d, %d)", input, output);
}

int CGipsVoiceEngine::GetInputLevel()
{
    std::string script = Environment(L"OUTSIDE_GIPS_LEVELS");
    CCriticalSectionLock lock(*m_lock);
    int level = m_inputLevel;
    // A changed list restarts from its first level. Setting the same text again does not, unless a
    // call in between saw another value.
    if (script != m_levelScript) {
        m_levelScript = script;
        m_levelIndex = 0;
    }
    if (!script.empty()) {
        std::vector<int> levels = ParseList(script);
        if (!levels.empty()) {
            // The index keeps counting past the end and is clamped here: "3,7" gives 3, then 7,
            // then 7 again. Without a list the level measured by the last captured frame is
            // returned.
            level = levels[m_levelIndex < levels.size() ? m_levelIndex : levels.size() - 1];
            ++m_levelIndex;
        }
    }
    return Result(level, "GetInputLevel()");
}

// The caller must hold m_lock for as long as it uses the pointer, which points into the map and
// dies when the channel is erased. Adding other channels does not move it.
CGipsVoiceEngine::Channel* CGipsVoiceEngine::Find(int channel)
{
    std::map<int, Channel>::iterator it = m_channels.find(channel);
    return it == m_channels.end() ? nullptr : &it->second;
}

int CGipsVoiceEngine::CreateChannel()
{
    if (Fails("CreateChannel"))
        return Result(-1, "CreateChannel()");
    CCriticalSectionLock lock(*m_lock);
    // Numbers count up and are not reused after DeleteChannel, so a late call with a deleted
    // number fails instead of reaching a newer channel, until Terminate resets the count.
    int channel = m_nextChannel++;
    m_channels[channel] = Channel();
    return Result(channel, "CreateChannel()");
}

// m_sendLock makes this wait until the engine thread has finished handing out the current tick's
// packets. It is taken first, as in Tick, where IsSending takes m_lock while m_sendLock is held;
// the reverse order could deadlock.
int CGipsVoiceEngine::DeleteChannel(int channel)
{
    CCriticalSectionLock sending(*m_sendLock);
    CCriticalSectionLock lock(*m_lock);
    Channel* c = Find(channel);
    if (c != nullptr) {
        // Must come before the erase: StopOwn works on the channel in the map and closes the
        // microphone if nobody else needs it.
        StopOwn(*c);
        m_channels.erase(channel);
    }
    return Result(c != nullptr ? 0 : -1, "DeleteChannel(%d)", channel);
}

// No buffer size is passed, so the caller must provide room for a whole GIPS_CodecRecord.
int CGipsVoiceEngine::GetCodec(int index, void* record52)
{
    if (Fails("GetCodec") || record52 == nullptr || (index != GIPS_CODEC_PCMA && index != GIPS_CODEC_PCMU))
        return Result(-1, "GetCodec(%d)", index);
    memcpy(record52, index == GIPS_CODEC_PCMA ? &kALaw : &kMuLaw, sizeof(GIPS_CodecRecord));
    return Result(0, "GetCodec(%d)", index);
}

int CGipsVoiceEngine::SetSendCodec(int channel, const void* record52)
{
    if (Fails("SetSendCodec") || record52 == nullptr)
        return Result(-1, "SetSendCodec(%d)", channel);
    // Works on a copy, so the name can be terminated before strcmp and the log read it, without
    // writing to the caller's record.
    GIPS_CodecRecord record;
    memcpy(&record, record52, sizeof(record));
    record.name[sizeof(record.name) - 1] = '\0';
    bool alaw = strcmp(record.name, "PCMA") == 0;
    bool ulaw = strcmp(record.name, "PCMU") == 0;
    // Only what the G.711 coder can do: 8 kHz mono in 20 ms packets.
    if ((!alaw && !ulaw) || record.frequency != GIPS_SAMPLE_RATE || record.packetSize != GIPS_FRAME_SAMPLES ||
        record.channels != 1)
        return Result(-1, "SetSendCodec(%d, %s)", channel, record.name);
    // The law chosen here also decides how ReceivedPacket decodes this channel, so it covers both
    // directions. A channel whose codec is never set uses A-law.
    CCriticalSectionLock lock(*m_lock);
    Channel* c = Find(channel);
    if (c != nullptr)
        c->alaw = alaw;
    return Result(c != nullptr ? 0 : -1, "SetSendCodec(%d, %s)", channel, record.name);
}

// Opens the gate for ReceivedPacket, which refuses packets of a channel that is not playing.
int CGipsVoiceEngine::StartUserChannel(int channel)
{
    if (Fails("StartUserChannel"))
        return Result(-1, "StartUserChannel(%d)", channel);
    CCriticalSectionLock lock(*m_lock);
    Channel* c = Find(channel);
    if (c != nullptr)
        c->playing = true;
    return Result(c != nullptr ? 0 : -1, "StartUserChannel(%d)", channel);
}

int CGipsVoiceEngine::StartOwnChannel(int channel)
{
    std::string script = Environment(L"OUTSIDE_GIPS_SEND");
    CCriticalSectionLock lock(*m_lock);
    Channel* c = Find(channel);
    int result = -1;
    if (c != nullptr) {
        // The script is read once, here, so later changes of the variable do not touch a running
        // channel. A scripted channel needs no microphone and therefore starts even where
        // OpenInput would fail.
        c->scripted = !script.empty();
        c->script = ParseList(script);
        if (c->scripted || OpenInput()) {
            c->own = true;
            result = 0;
        }
    }
    return Result(result, "StartOwnChannel(%d)", channel);
}

void CGipsVoiceEngine::StopOwn(Channel& channel)
{
    if (!channel.own)
        return;
    // Cleared before the scan so that this channel does not count itself. With channels 0 and 1
    // both sending from the microphone, stopping 0 finds 1 and leaves the input open; stopping 1
    // then closes it, unless a microphone recording still runs.
    channel.own = false;
    for (const auto& entry : m_channels)
        if (entry.second.own && !entry.second.scripted)
            return;
    if (m_micRecording == nullptr)
        CloseInput();
}

// Ends sending and playing but keeps the queue, the script and the transport, which step 2 drops.
// A StartUserChannel between the two steps would go on with the frames still queued.
int CGipsVoiceEngine::StopChannelStep1(int channel)
{
    CCriticalSectionLock sending(*m_sendLock);
    CCriticalSectionLock lock(*m_lock);
    Channel* c = Find(channel);
    if (c != nullptr) {
        StopOwn(*c);
        c->playing = false;
    }
    return Result(c != nullptr ? 0 : -1, "StopChannelStep1(%d)", channel);
}

int CGipsVoiceEngine::StopChannelStep2(int channel)
{
    CCriticalSectionLock sending(*m_sendLock);
    CCriticalSectionLock lock(*m_lock);
    Channel* c = Find(channel);
    if (c != nullptr) {
        c->playout.clear();
        c->script.clear();
        // With the pointer gone and m_sendLock held, packets already encoded for the old transport
        // fail the check in IsSending and are dropped.
        c->transport = nullptr;
    }
    return Result(c != nullptr ? 0 : -1, "StopChannelStep2(%d)", channel);
}

// Takes m_lock alone, so it does not wait for a SendPacket under way on the previous transport;
// the stops do that.
int CGipsVoiceEngine::RegisterTransport(int channel, GIPS_transport* transport)
{
    CCriticalSectionLock lock(*m_lock);
    Channel* c = Find(channel);
    if (c != nullptr)
        c->transport = transport;
    return Result(c != nullptr ? 0 : -1, "RegisterTransport(%d)", channel);
}

int CGipsVoiceEngine::ReceivedPacket(int channel, const void* data, int length)
{
    // The packet comes from the network: its length is all the engine knows of it.
    if (data == nullptr || length <= 0 || length > GIPS_MAX_PACKET)
        return Result(-1, "ReceivedPacket(%d, %d)", channel, length);
    // G.711 codes one sample in one byte, so a packet of 160 bytes decodes to 160 samples and the
    // frame's length is the packet's.
    Frame frame(static_cast<size_t>(length));
    CCriticalSectionLock lock(*m_lock);
    Channel* c = Find(channel);
    bool accepted = c != nullptr && c->playing;
    if (accepted) {
        if (c->alaw)
            g711::DecodeALaw(static_cast<const uint8_t*>(data), frame.size(), frame.data());
        else
            g711::DecodeULaw(static_cast<const uint8_t*>(data), frame.size(), frame.data());
        c->playout.push_back(frame);
        // Dropping the oldest frame bounds the delay: after a burst the listener loses old speech
        // instead of hearing everything late from then on.
        if (c->playout.size() > GIPS_PLAYOUT_QUEUE_MAX)
            c->playout.pop_front();
    }
    return Result(accepted ? 0 : -1, "ReceivedPacket(%d, %d)", channel, length);
}

// Writes bare samples with no header; ConvertRecording makes the WAV later. A recording already
// running is left alone and the call fails. The file is opened before the input, so it exists,
// empty, even when the input cannot be opened.
int CGipsVoiceEngine::StartRecordingMic(const char* tempPathAnsi, int zero)
{
    CCriticalSectionLock lock(*m_lock);
    int result = -1;
    if (tempPathAnsi != nullptr && tempPathAnsi[0] != '\0' && m_micRecording == nullptr) {
        FILE* file = fopen(tempPathAnsi, "wb");
        if (file != nullptr && OpenInput()) {
            m_micRecording = file;
            result = 0;
        } else if (file != nullptr) {
            fclose(file);
        }
    }
    return Result(result, "StartRecordingMic(%s, %d)", tempPathAnsi ? tempPathAnsi : "(null)", zero);
}

int CGipsVoiceEngine::StopRecordingMic()
{
    CCriticalSectionLock lock(*m_lock);
    int result = -1;
    if (m_micRecording != nullptr) {
        fclose(m_micRecording);
        m_micRecording = nullptr;
        result = 0;
        HoldStoppedRecording();
        // The microphone stays open as long as an unscripted own channel still sends from it, the
        // counterpart of the recording check in StopOwn.
        bool sending = false;
        for (const auto& entry : m_channels)
            sending = sending || (entry.second.own && !entry.second.scripted);
        if (!sending)
            CloseInput();
    }
    return Result(result, "StopRecordingMic()");
}

// Opens no input of its own: the local voice is in this recording only while a sending channel or
// a microphone recording keeps capture going.
int CGipsVoiceEngine::StartRecordingPlayout(const char* tempPathAnsi, int zero)
{
    CCriticalSectionLock lock(*m_lock);
    int result = -1;
    if (tempPathAnsi != nullptr && tempPathAnsi[0] != '\0' && m_playoutRecording == nullptr) {
        m_playoutRecording = fopen(tempPathAnsi, "wb");
        result = m_playoutRecording != nullptr ? 0 : -1;
    }
    return Result(result, "StartRecordingPlayout(%s, %d)", tempPathAnsi ? tempPathAnsi : "(null)", zero);
}

int CGipsVoiceEngine::StopRecordingPlayout()
{
    CCriticalSectionLock lock(*m_lock);
    int result = -1;
    if (m_playoutRecording != nullptr) {
        fclose(m_playoutRecording);
        m_playoutRecording = nullptr;
        result = 0;
        HoldStoppedRecording();
    }
    return Result(result, "StopRecordingPlayout()");
}

// Under m_lock.
void CGipsVoiceEngine::HoldStoppedRecording()
{
    // The sleep happens with m_lock held, so ticks and other calls that need the lock wait for it.
    // A long hold on the microphone recording's stop thus sends Run into its stall branch, which
    // pads a running playout recording.
    const int ms = atoi(Environment(L"OUTSIDE_GIPS_SLOW_RECORDING_STOP").c_str());
    if (ms > 0)
        Sleep(static_cast<DWORD>(ms));
}

// Takes no lock, as it works on the two files alone. The samples are assumed to be in the engine's
// own format, 8 kHz 16-bit mono, since the raw file does not say.
int CGipsVoiceEngine::ConvertRecording(const char* tempPath, const char* targetPath)
{
    const char* shownTemp = tempPath ? tempPath : "(null)";
    const char* shownTarget = targetPath ? targetPath : "(null)";
    if (tempPath == nullptr || targetPath == nullptr || tempPath[0] == '\0' || targetPath[0] == '\0')
        return Result(-1, "ConvertRecording(%s, %s)", shownTemp, shownTarget);
    // Writing the target over its own source would destroy the recording.
    char fullTemp[MAX_PATH * 2];
    char fullTarget[MAX_PATH * 2];
    // Full names make different spellings comparable: "a.raw" and ".\A.RAW" come out equal when
    // case is ignored. A result of 0 is a failure, and one of the buffer's size or more means the
    // name did not fit.
    DWORD a = GetFullPathNameA(tempPath, MAX_PATH * 2, fullTemp, nullptr);
    DWORD b = GetFullPathNameA(targetPath, MAX_PATH * 2, fullTarget, nullptr);
    if (a == 0 || b == 0 || a >= MAX_PATH * 2 || b >= MAX_PATH * 2 || _stricmp(fullTemp, fullTarget) == 0)
        return Result(-1, "ConvertRecording(%s, %s)", shownTemp, shownTarget);
    FILE* in = fopen(tempPath, "rb");
    if (in == nullptr)
        return Result(-1, "ConvertRecording(%s, %s)", shownTemp, shownTarget);
    std::vector<uint8_t> samples = ReadToEnd(in);
    fclose(in);
    // Drops half a sample at the end, so 321 bytes become 320 and the header's size matches whole
    // samples.
    samples.resize(samples.size() & ~static_cast<size_t>(1));
    std::vector<uint8_t> header =
        MakeWavHeader(GIPS_SAMPLE_RATE, 1, 16, static_cast<uint32_t>(samples.size()));
    FILE* out = fopen(targetPath, "wb");
    // An empty recording still succeeds and gives a WAV that is a header alone.
    bool written = out != nullptr && fwrite(header.data(), 1, header.size(), out) == header.size() &&
                   fwrite(samples.data(), 1, samples.size(), out) == samples.size();
    // Buffered bytes may reach the disk only at fclose, so its failure counts as a failed write.
    if (out != nullptr && fclose(out) != 0)
        written = false;
    return Result(written ? 0 : -1, "ConvertRecording(%s, %s)", shownTemp, shownTarget);
}

// Under m_lock.
bool CGipsVoiceEngine::OpenInput()
{
    // Returns at once when a source is open, so callers need not check first and a second user
    // shares the source of the first.
    if (m_inputFromFile || m_waveIn != nullptr)
        return true;
    std::wstring path = EnvironmentPath(L"OUTSIDE_GIPS_INPUT_WAV");
    if (!path.empty()) {
        std::vector<uint8_t> bytes;
        WavInfo info;
        // The order matters: info is read only after ParseWav has accepted the bytes. Refusing
        // fewer than two data bytes guarantees at least one sample, which CaptureFrame relies on
        // when it takes a remainder by the sample count.
        if (!ReadFileBytes(path.c_str(), bytes) || !ParseWav(bytes.data(), bytes.size(), info) ||
            info.format != 1 || info.channels != 1 || info.sampleRate != GIPS_SAMPLE_RATE ||
            info.bitsPerSample != 16 || info.dataSize < 2) {
            Log("input WAV refused: not 8 kHz 16-bit mono PCM");
            return false;
        }
        m_inputSamples.assign(info.dataSize / 2, 0);
        memcpy(m_inputSamples.data(), bytes.data() + info.dataOffset, m_inputSamples.size() * 2);
        m_inputPosition = 0;
        m_inputFromFile = true;
        return true;
    }
    // 16000 bytes a second follows from 8000 samples of 2 bytes each, and 2 is the size of one
    // mono sample.
    WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, GIPS_SAMPLE_RATE, GIPS_SAMPLE_RATE * 2, 2, 16, 0};
    UINT device = m_inputDevice < 0 ? WAVE_MAPPER : static_cast<UINT>(m_inputDevice);
    MMRESULT opened = waveInOpen(&m_waveIn, device, &format, 0, 0, CALLBACK_NULL);
    if (opened != MMSYSERR_NOERROR) {
        m_waveIn = nullptr;
        Log("waveInOpen(%d) failed: %u", m_inputDevice, opened);
        return false;
    }
    // Eight buffers of 20 ms let the device go on recording for 160 ms while the engine thread is
    // late. The device writes into them until they are unprepared, so they must not be resized or
    // moved while the input is open.
    for (int i = 0; i < GIPS_WAVE_BUFFERS; ++i) {
        m_inBuffers[i].assign(GIPS_FRAME_SAMPLES, 0);
        m_inHeaders[i] = WAVEHDR();
        m_inHeaders[i].lpData = reinterpret_cast<LPSTR>(m_inBuffers[i].data());
        m_inHeaders[i].dwBufferLength = GIPS_FRAME_SAMPLES * 2;
        waveInPrepareHeader(m_waveIn, &m_inHeaders[i], sizeof(WAVEHDR));
        waveInAddBuffer(m_waveIn, &m_inHeaders[i], sizeof(WAVEHDR));
    }
    m_nextInHeader = 0;
    m_captured.clear();
    waveInStart(m_waveIn);
    return true;
}

// Under m_lock.
void CGipsVoiceEngine::CloseInput()
{
    m_inputFromFile = false;
    m_inputSamples.clear();
    if (m_waveIn == nullptr)
        return;
    // The reset hands back the buffers still queued; without it unpreparing them would fail, and
    // waveInClose would fail too.
    waveInReset(m_waveIn);
    for (int i = 0; i < GIPS_WAVE_BUFFERS; ++i)
        waveInUnprepareHeader(m_waveIn, &m_inHeaders[i], sizeof(WAVEHDR));
    waveInClose(m_waveIn);
    m_waveIn = nullptr;
    m_captured.clear();
}

// Under m_lock.
bool CGipsVoiceEngine::CaptureFrame(Frame& frame)
{
    frame.assign(GIPS_FRAME_SAMPLES, 0);
    if (m_inputFromFile) {
        if (m_timesWanted)
            m_times.push_back("in " + std::to_string(m_inputPosition) + " " + std::to_string(PerformanceCounter()));
        for (int i = 0; i < GIPS_FRAME_SAMPLES; ++i) {
            frame[static_cast<size_t>(i)] = m_inputSamples[m_inputPosition];
            // Wraps inside a frame as well: with 200 samples the first frame takes 0 to 159, the
            // second 160 to 199 and then 0 to 119, leaving the position at 120.
            m_inputPosition = (m_inputPosition + 1) % m_inputSamples.size();
        }
        return true;
    }
    if (m_waveIn == nullptr)
        return false;
    // Buffers complete in the order they were added.
    while (m_inHeaders[m_nextInHeader].dwFlags & WHDR_DONE) {
        WAVEHDR& header = m_inHeaders[m_nextInHeader];
        const int16_t* samples = reinterpret_cast<const int16_t*>(header.lpData);
        // Copied before the buffer is queued again, because from then on the device may overwrite
        // it.
        m_captured.insert(m_captured.end(), samples, samples + header.dwBytesRecorded / 2);
        // Cleared by hand so that the loop stops at this header when it comes round again, unless
        // the device has filled it anew. The header stays prepared throughout.
        header.dwFlags &= ~WHDR_DONE;
        waveInAddBuffer(m_waveIn, &header, sizeof(WAVEHDR));
        m_nextInHeader = (m_nextInHeader + 1) % GIPS_WAVE_BUFFERS;
    }
    // A device may return buffers that are not full; what is short of a frame waits in m_captured
    // for the next call.
    if (m_captured.size() < GIPS_FRAME_SAMPLES)
        return false;
    std::copy(m_captured.begin(), m_captured.begin() + GIPS_FRAME_SAMPLES, frame.begin());
    m_captured.erase(m_captured.begin(), m_captured.begin() + GIPS_FRAME_SAMPLES);
    return true;
}

// Under m_lock.
void CGipsVoiceEngine::Play(const Frame& frame)
{
    if (m_timesWanted)
        m_times.push_back("out " + std::to_string(m_playedFrames) + " " + std::to_string(PerformanceCounter()));
    // Counted whether or not the sink below takes the frame, so the numbers in the times file have
    // no gaps.
    ++m_playedFrames;
    std::wstring path = EnvironmentPath(L"OUTSIDE_GIPS_OUTPUT_WAV");
    if (!path.empty()) {
        // Kept a valid WAV after every frame, so it can be read while it grows.
        FILE* file = _wfopen(path.c_str(), m_outputStarted ? L"r+b" : L"w+b");
        if (file == nullptr)
            return;
        if (!m_outputStarted) {
            // Reserves the header's place, so the samples appended next start right behind it.
            std::vector<uint8_t> header = MakeWavHeader(GIPS_SAMPLE_RATE, 1, 16, 0);
            fwrite(header.data(), 1, header.size(), file);
            m_outputStarted = true;
        }
        fseek(file, 0, SEEK_END);
        fwrite(frame.data(), 2, frame.size(), file);
        // The position after the append is the file's length. After two frames of 320 bytes the
        // data size is 640, and the header is rewritten with it.
        long size = ftell(file);
        uint32_t data = size > WAV_HEADER_SIZE ? static_cast<uint32_t>(size - WAV_HEADER_SIZE) : 0;
        std::vector<uint8_t> header = MakeWavHeader(GIPS_SAMPLE_RATE, 1, 16, data);
        fseek(file, 0, SEEK_SET);
        fwrite(header.data(), 1, header.size(), file);
        fclose(file);
        return;
    }
    if (m_waveOut == nullptr) {
        // Saves a failing open, and a log line, for each frame, until SetSoundDevices or
        // CloseOutput clears the flag.
        if (m_waveOutFailed)
            return;
        WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, GIPS_SAMPLE_RATE, GIPS_SAMPLE_RATE * 2, 2, 16, 0};
        UINT device = m_outputDevice < 0 ? WAVE_MAPPER : static_cast<UINT>(m_outputDevice);
        MMRESULT opened = waveOutOpen(&m_waveOut, device, &format, 0, 0, CALLBACK_NULL);
        if (opened != MMSYSERR_NOERROR) {
            m_waveOut = nullptr;
            m_waveOutFailed = true;
            Log("waveOutOpen(%d) failed: %u", m_outputDevice, opened);
            return;
        }
        for (int i = 0; i < GIPS_WAVE_BUFFERS; ++i) {
            m_outHeaders[i] = WAVEHDR();
            m_outBuffers[i].assign(GIPS_FRAME_SAMPLES, 0);
        }
        m_nextOutHeader = 0;
    }
    // The headers are used in a ring, so the next one is the oldest. If it is still queued, all
    // eight are, 160 ms of sound, and waiting here would hold m_lock against every call that needs
    // it.
    WAVEHDR& header = m_outHeaders[m_nextOutHeader];
    // A header still queued must not be written again: the frame is dropped.
    if ((header.dwFlags & WHDR_PREPARED) && !(header.dwFlags & WHDR_DONE))
        return;
    if (header.dwFlags & WHDR_PREPARED)
        waveOutUnprepareHeader(m_waveOut, &header, sizeof(WAVEHDR));
    std::vector<int16_t>& buffer = m_outBuffers[m_nextOutHeader];
    // wave-out reads the samples after Play has returned, when the caller's frame may be gone, so
    // it gets a copy that lives as long as the header's turn.
    buffer.assign(frame.begin(), frame.end());
    header = WAVEHDR();
    header.lpData = reinterpret_cast<LPSTR>(buffer.data());
    header.dwBufferLength = static_cast<DWORD>(buffer.size() * 2);
    waveOutPrepareHeader(m_waveOut, &header, sizeof(WAVEHDR));
    waveOutWrite(m_waveOut, &header, sizeof(WAVEHDR));
    m_nextOutHeader = (m_nextOutHeader + 1) % GIPS_WAVE_BUFFERS;
}

// Under m_lock.
void CGipsVoiceEngine::CloseOutput()
{
    m_waveOutFailed = false;
    if (m_waveOut == nullptr)
        return;
    // Stops playback and marks queued buffers done, so they can be unprepared. The check in the
    // loop skips headers that no frame has reached yet.
    waveOutReset(m_waveOut);
    for (int i = 0; i < GIPS_WAVE_BUFFERS; ++i)
        if (m_outHeaders[i].dwFlags & WHDR_PREPARED)
            waveOutUnprepareHeader(m_waveOut, &m_outHeaders[i], sizeof(WAVEHDR));
    waveOutClose(m_waveOut);
    m_waveOut = nullptr;
}

void CGipsVoiceEngine::AppendRaw(FILE* file, const Frame& frame)
{
    fwrite(frame.data(), 2, frame.size(), file);
    // Flushed after each frame, so a reader of the file finds the recording up to the last tick.
    fflush(file);
}

// Called from Run with no lock held, so it takes m_lock itself. The microphone recording gets no
// padding.
void CGipsVoiceEngine::RecordSilence(size_t frames)
{
    CCriticalSectionLock lock(*m_lock);
    if (m_playoutRecording == nullptr)
        return;
    const Frame silence(GIPS_FRAME_SAMPLES, 0);
    for (size_t i = 0; i < frames; ++i)
        AppendRaw(m_playoutRecording, silence);
}

DWORD WINAPI CGipsVoiceEngine::ThreadMain(void* self)
{
    static_cast<CGipsVoiceEngine*>(self)->Run();
    return 0;
}

// Works from deadlines, so the time a tick takes does not add up to drift. From 1000, the first
// tick is due at 1020; if it ends at 1027, the next is due at 1040 and the wait is 13 ms.
void CGipsVoiceEngine::Run()
{
    ULONGLONG next = GetTickCount64();
    for (;;) {
        next += GIPS_TICK_MS;
        // With next at 2000 and the clock at 2300, the lag of 300 ms exceeds the limit of 200: 15
        // silent frames are recorded and ticking resumes at 2300. At 2100 the lag is within the
        // limit, and ticks follow each other without waiting until they have caught up.
        ULONGLONG now = GetTickCount64();
        // After a stall the engine goes on from now rather than catching up in
        // a burst; the conference's recording keeps the time it lost, in silence.
        if (now > next + 10 * GIPS_TICK_MS) {
            RecordSilence(static_cast<size_t>((now - next) / GIPS_TICK_MS));
            next = now;
        }
        // The comparison guards the unsigned subtraction, which would wrap to a huge wait when
        // late. A wait of 0 still looks at the stop event, so a late engine can be stopped too.
        DWORD wait = next > now ? static_cast<DWORD>(next - now) : 0;
        if (m_stopEvent.Wait(wait) != WAIT_TIMEOUT)
            return;
        Tick();
    }
}

void CGipsVoiceEngine::Tick()
{
    std::vector<Send> sends;
    std::vector<std::string> times;
    {
        CCriticalSectionLock lock(*m_lock);
        m_timesWanted = !EnvironmentPath(L"OUTSIDE_GIPS_TIMES").empty();
        TickUnderLock(sends);
        // Takes this tick's lines and leaves m_times empty, so the file can be written after the
        // sends without m_lock.
        times.swap(m_times);
    }

    // Outside m_lock: the transport may call back into the engine. A channel
    // stopped since the capture above sends nothing more.
    CCriticalSectionLock sending(*m_sendLock);
    for (Send& send : sends) {
        if (!IsSending(send.channel, send.transport))
            continue;
        int result = send.transport->SendPacket(send.channel, send.packet.data(), static_cast<int>(send.packet.size()));
        Log("SendPacket(%d, %d) -> %d", send.channel, static_cast<int>(send.packet.size()), result);
    }
    if (!times.empty()) {
        FILE* file = _wfopen(EnvironmentPath(L"OUTSIDE_GIPS_TIMES").c_str(), L"a");
        if (file != nullptr) {
            for (const std::string& line : times)
                fprintf(file, "%s\n", line.c_str());
            fclose(file);
        }
    }
}

// Compares the pointer without following it, so a packet made for a transport that has since been
// replaced or removed is dropped. m_lock is released again before the caller sends.
bool CGipsVoiceEngine::IsSending(int channel, GIPS_transport* transport)
{
    CCriticalSectionLock lock(*m_lock);
    Channel* found = Find(channel);
    return found != nullptr && found->own && found->transport == transport;
}

// Under m_lock: capture, encode into sends, mix and play.
void CGipsVoiceEngine::TickUnderLock(std::vector<Send>& sends)
{
    bool capturing = m_micRecording != nullptr;
    for (const auto& entry : m_channels)
        capturing = capturing || (entry.second.own && !entry.second.scripted);
    // At most four frames, 80 ms, are taken in a tick, so a backlog drains over several ticks. The
    // file source never runs dry and would outrun real time without the break after its first
    // frame.
    std::vector<Frame> captured;
    Frame frame;
    // A file gives one frame a tick; wave-in may have delivered several since the last.
    while (capturing && captured.size() < 4 && CaptureFrame(frame)) {
        captured.push_back(frame);
        if (m_inputFromFile)
            break;
    }
    for (const Frame& mic : captured) {
        // The level is the mean amplitude scaled to 0 to 10 and rounded: a mean of 1639 gives
        // 32773 / 32767 = 1, while 1638 still gives 0. With several frames in a tick the last one
        // sets the level.
        long long sum = 0;
        for (int16_t s : mic)
            sum += s < 0 ? -static_cast<int>(s) : s;
        long long mean = sum / static_cast<long long>(mic.size());
        m_inputLevel = static_cast<int>((mean * 10 + 16383) / 32767);
        if (m_micRecording != nullptr)
            AppendRaw(m_micRecording, mic);
    }
    for (auto& entry : m_channels) {
        Channel& channel = entry.second;
        // A channel without a transport is passed over before its script is touched, so no
        // scripted packet is used up until a transport is registered.
        if (!channel.own || channel.transport == nullptr)
            continue;
        if (channel.scripted) {
            // "20*12,26" sends 20 bytes on twelve ticks and 26 on the next; after that the channel
            // stays own but sends nothing.
            if (!channel.script.empty()) {
                sends.push_back({channel.transport, entry.first,
                                 std::vector<uint8_t>(static_cast<size_t>(channel.script.front()), 0xD5)});
                channel.script.erase(channel.script.begin());
            }
            continue;
        }
        for (const Frame& mic : captured) {
            // Each captured frame becomes its own packet, one byte a sample, so after a delay a
            // channel can send up to four packets in one tick.
            std::vector<uint8_t> packet(mic.size());
            if (channel.alaw)
                g711::EncodeALaw(mic.data(), mic.size(), packet.data());
            else
                g711::EncodeULaw(mic.data(), mic.size(), packet.data());
            sends.push_back({channel.transport, entry.first, packet});
        }
    }

    // Sums are kept in int and clamped once at the end. Clamping after each voice would distort:
    // 30000 + 10000 - 10000 is 30000, but would come out as 22767.
    std::vector<int> mix(GIPS_FRAME_SAMPLES, 0);
    bool played = false;
    for (auto& entry : m_channels) {
        Channel& channel = entry.second;
        // A channel with nothing queued adds silence to the mix and does not hold up the others.
        if (!channel.playing || channel.playout.empty())
            continue;
        const Frame& next = channel.playout.front();
        for (size_t i = 0; i < next.size() && i < mix.size(); ++i)
            mix[i] += next[i];
        channel.playout.pop_front();
        played = true;
    }
    Frame out(GIPS_FRAME_SAMPLES);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = Saturate(mix[i]);
    if (played)
        Play(out);
    // The conference as this side hears it: what is played and what is said.
    if (m_playoutRecording != nullptr) {
        // Runs after Play, so the own voice goes into the recording and not to the speaker. It is
        // added to the unclamped mix, and only the newest captured frame is used, which keeps the
        // recording at one frame a tick.
        if (!captured.empty())
            for (size_t i = 0; i < out.size(); ++i)
                out[i] = Saturate(mix[i] + captured.back()[i]);
        AppendRaw(m_playoutRecording, out);
    }
}
