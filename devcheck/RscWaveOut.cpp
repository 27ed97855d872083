/*
 * Copies the sample data of a WAVE resource into memory the object owns, so the module is needed
 * only while Load runs. Load empties the object, walks the RIFF chunks and stores the data as its
 * last step, so a load that fails on the way leaves it empty.
 */
#include "devcheck/RscWaveOut.h"

bool CRscWaveOut::Load(UINT resourceId, HMODULE module)
{
    Free();
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(resourceId), L"WAVE");
    HGLOBAL loaded = resource != nullptr ? LoadResource(module, resource) : nullptr;
    void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = resource != nullptr ? SizeofResource(module, resource) : 0;
    if (bytes == nullptr || size == 0)
        return false;

    // A memory file over the resource; it is only read.
    MMIOINFO info = {};
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = static_cast<HPSTR>(bytes);
    info.cchBuffer = static_cast<LONG>(size);
    HMMIO file = mmioOpenW(nullptr, &info, MMIO_READ);
    if (file == nullptr)
        return false;

    bool loadedSound = false;
    MMCKINFO riff = {};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    MMCKINFO chunk = {};
    if (mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR) {
        chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
        if (mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR) {
            WAVEFORMATEX format = {};
            // Reads at most the 18 bytes of WAVEFORMATEX: a 16-byte PCM chunk gives 16 and the
            // rest stays zero, a 40-byte one gives 18 and mmioAscend skips the remainder.
            const LONG want = chunk.cksize < sizeof(format) ? static_cast<LONG>(chunk.cksize) : sizeof(format);
            if (mmioRead(file, reinterpret_cast<HPSTR>(&format), want) == want &&
                mmioAscend(file, &chunk, 0) == MMSYSERR_NOERROR) {
                chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
                // The search runs on from the end of the format chunk, so a data chunk standing
                // before it is not found; an empty one counts as a failure.
                if (mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR && chunk.cksize > 0) {
                    std::unique_ptr<char[]> data(new char[chunk.cksize]);
                    if (mmioRead(file, data.get(), static_cast<LONG>(chunk.cksize)) ==
                        static_cast<LONG>(chunk.cksize)) {
                        m_data = std::move(data);
                        m_length = static_cast<int>(chunk.cksize);
                        loadedSound = true;
                    }
                }
            }
        }
    }
    mmioClose(file, 0);
    return loadedSound;
}

void CRscWaveOut::Free()
{
    m_data.reset();
    m_length = 0;
    m_format = {};
}
