// The product record as the launcher reads it: the 1,700 bytes the file
// holds at offset 465 (the input, cut or filled with zeros), against a plain
// reading of the layout, and what the launcher then trusts of it: the
// product folder it joins below the user's folders and the client it
// starts, against the model of the system's path handling
// (fuzz/WindowsPathModel.h). Writing a text back changes its span only.
#include "launcher/ProductRecord.h"

#include "fuzz/FuzzSupport.h"
#include "fuzz/WindowsPathModel.h"

#include <cstring>
#include <string>

using namespace windows_model;

namespace {

struct Span
{
    ProductRecord::TextField field;
    size_t offset, size;
};

const Span kLayout[] = {
    {ProductRecord::DisplayName, 0, 68},       {ProductRecord::ProductFolder, 68, 148},
    {ProductRecord::ServerIP, 260, 128},       {ProductRecord::InstalledVersion, 388, 580},
    {ProductRecord::SecondServerIP, 968, 140}, {ProductRecord::TitleVersion, 1108, 136},
    {ProductRecord::MainProgram, 1244, 448},
};

std::string PlainText(const std::vector<uint8_t>& bytes, const Span& span)
{
    std::string text(bytes.begin() + span.offset, bytes.begin() + span.offset + span.size);
    return text.substr(0, text.find('\0'));
}

int32_t PlainInt(const std::vector<uint8_t>& bytes, size_t at)
{
    return int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                   uint32_t(bytes[at + 3]) << 24);
}

// The text as the launcher widens it (ASCII stays; other bytes become
// characters of their own).
std::wstring Widen(const std::string& text)
{
    std::wstring wide;
    for (unsigned char c : text)
        wide += wchar_t(c);
    return wide;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + (size < ProductRecord::Size ? size : size_t(ProductRecord::Size)));
    bytes.resize(ProductRecord::Size, 0);
    ProductRecord record;
    memcpy(record.Bytes(), bytes.data(), bytes.size());

    for (const Span& span : kLayout)
        FUZZ_CHECK(record.GetText(span.field) == PlainText(bytes, span));
    FUZZ_CHECK(record.GetEditionKind() == PlainInt(bytes, 216));
    FUZZ_CHECK(record.GetMainPort() == PlainInt(bytes, 1692));

    // The folder is joined below the user's folders and its Upgrade folder
    // deleted with all it holds: one plain folder, no ".." in it.
    std::wstring folder = Widen(record.GetText(ProductRecord::ProductFolder));
    FUZZ_CHECK(IsPlainFolderName(folder) == (TakenAsOneFile(folder) && !HasRefusedControl(folder) && folder.find(L"..") == std::wstring::npos));
    // The client: one plain file in the program folder whose disk name ends in ".exe".
    std::wstring client = Widen(record.GetText(ProductRecord::MainProgram));
    bool exe = client.size() > 4 && AsciiUpper(client.substr(client.size() - 4)) == L".EXE";
    FUZZ_CHECK(IsPlainProgramName(client) == (TakenAsOneFile(client) && !HasRefusedControl(client) && exe));

    // A text from the input's tail written into each span: taken only with
    // room for its terminator, and nothing outside its span changes.
    std::string text(reinterpret_cast<const char*>(data) + size / 2, size - size / 2);
    for (const Span& span : kLayout) {
        ProductRecord written = record;
        bool fits = text.size() < span.size;
        FUZZ_CHECK(written.SetText(span.field, text) == fits);
        for (size_t i = 0; i < size_t(ProductRecord::Size); ++i) {
            bool inside = i >= span.offset && i < span.offset + span.size;
            if (!fits || !inside)
                FUZZ_CHECK(written.Bytes()[i] == record.Bytes()[i]);
        }
        if (fits)
            FUZZ_CHECK(written.GetText(span.field) == text.substr(0, text.find('\0')));
    }
    return 0;
}
