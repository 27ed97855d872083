// The zip entry-name check against a model of the system's path handling
// (fuzz/WindowsPathModel.h): a name is taken exactly when the system would
// create the plain file or folder of that very spelling below the staging
// folder, and an archive is refused at its first entry that is not taken or
// may name the file of an earlier one on some volume (Unicode case classes).
// The same model judges the one-element rule that package and record names
// go through, and what a package may bring (the allow-list of kinds).
//
// Input: names separated by the byte 0xFF; bytes below 0x80 are those
// characters (NUL and controls included), bytes 0x80 to 0xFE stand for
// characters the rules must tell apart (WideAlphabet).
#include "launcher/PackageRules.h"
#include "launcher/PlainName.h"

#include "fuzz/FuzzSupport.h"
#include "fuzz/WindowsPathModel.h"

#include <set>
#include <string>

using namespace windows_model;

namespace {

// Once: the launcher's case key of every 16-bit unit is the model's.
bool SameFoldingEverywhere()
{
    for (uint32_t u = 0; u < 0x10000; ++u)
        if (FoldCase(wchar_t(u)) != FoldUnit(wchar_t(u)))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool sameFolding = SameFoldingEverywhere();
    FUZZ_CHECK(sameFolding);
    std::vector<std::wstring> names = DecodeNames(data, size);
    std::set<std::wstring> keys;
    size_t expectedFirst = names.size();
    for (size_t i = 0; i < names.size(); ++i) {
        const std::wstring& name = names[i];
        bool taken = TakenAsWritten(name) && !HasRefusedControl(name);
        NameFault fault = CheckEntryName(name);
        FUZZ_CHECK((fault == NameFault::None) == taken);
        FUZZ_CHECK(fault != NameFault::CaseTwin);
        if (taken) {
            FUZZ_CHECK(EntryNameKey(name) == CaseKey(name));
            bool folder = name.back() == L'/' || name.back() == L'\\';
            FUZZ_CHECK((CheckEntryKind(name, folder) == KindFault::None) == MayBring(name, folder, ShippedPrograms()));
        }
        FUZZ_CHECK((CheckNameElement(name) == NameFault::None) == (TakenAsOneFile(name) && !HasRefusedControl(name)));
        if (expectedFirst == names.size() && (!taken || !keys.insert(CaseKey(name)).second))
            expectedFirst = i;
    }
    NameFault fault = NameFault::None;
    size_t first = FindUnsafeEntry(names, fault);
    FUZZ_CHECK(first == expectedFirst);
    FUZZ_CHECK((fault == NameFault::None) == (first == names.size()));
    if (first < names.size())
        FUZZ_CHECK((fault == NameFault::CaseTwin) == (CheckEntryName(names[first]) == NameFault::None));
    return 0;
}
