// The conference server's reply records: the split into records, the field
// cursor and the three record parsers, against a plain split of the same
// text; every text member must hold its field cut to the member's width and
// end within it; the record count agrees with the split; identifiers compare
// exactly and ignoring the case of letters as fields do; and a field copied
// into a member of any width is cut and ends inside it.
#include "conference/ConfRecords.h"

#include "fuzz/FuzzSupport.h"

#include <climits>
#include <cwchar>
#include <string>

namespace {

// The text of field up to its first null: what a member can hold.
std::wstring Text(const std::wstring& field)
{
    return field.substr(0, field.find(L'\0'));
}

// Fields separated by U+0001 or U+0002; n separators give n + 1 fields.
std::vector<std::wstring> ModelFields(const std::wstring& record)
{
    std::vector<std::wstring> fields(1);
    for (wchar_t c : record) {
        if (c == L'\x0001' || c == L'\x0002')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    for (std::wstring& field : fields)
        field = Text(field);
    return fields;
}

int ModelNumber(const std::wstring& field)
{
    size_t at = field.find_first_not_of(L" \t\n\r\v\f");
    if (at == std::wstring::npos)
        return 0;
    bool negative = false;
    if (field[at] == L'+' || field[at] == L'-')
        negative = field[at++] == L'-';
    long long value = 0;
    for (; at < field.size() && field[at] >= L'0' && field[at] <= L'9'; ++at)
        value = value > INT_MAX ? value : value * 10 + (field[at] - L'0');
    value = negative ? -value : value;
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
}

template <int Width>
bool Holds(const wchar_t (&member)[Width], const std::vector<std::wstring>& fields, size_t index)
{
    std::wstring expected = index < fields.size() ? fields[index].substr(0, Width - 1) : std::wstring();
    return wmemchr(member, L'\0', Width) != nullptr && expected == member;
}

wchar_t Flag(const std::vector<std::wstring>& fields, size_t index, wchar_t otherwise)
{
    return index < fields.size() ? (fields[index].empty() ? L'\0' : fields[index][0]) : otherwise;
}

int Number(const std::vector<std::wstring>& fields, size_t index)
{
    return index < fields.size() ? ModelNumber(fields[index]) : 0;
}

void CheckRecord(const std::wstring& record)
{
    std::vector<std::wstring> fields = ModelFields(record);
    ReplyFieldCursor cursor(record.data(), int(record.size()));
    size_t count = 0;
    for (const wchar_t* field; (field = ReadReplyField(cursor)) != nullptr; ++count)
        FUZZ_CHECK(count < fields.size() && fields[count] == field);
    FUZZ_CHECK(count == fields.size());

    CLoggedInUserInfo user;
    FUZZ_CHECK(ParseLoggedInUserRecord(record.data(), int(record.size()), user) == (fields.size() > 8));
    FUZZ_CHECK(Holds(user.userId, fields, 0) && Holds(user.name, fields, 1) && Holds(user.text1, fields, 7)
               && Holds(user.text2, fields, 8));
    for (int i = 0; i < 4; ++i)
        FUZZ_CHECK(user.flags[i] == Flag(fields, 2 + i, L'\0'));
    FUZZ_CHECK(user.room == Number(fields, 6));

    CConfUserInfo member;
    FUZZ_CHECK(ParseConfUserRecord(record.data(), int(record.size()), member) == (fields.size() > 16));
    FUZZ_CHECK(Holds(member.userId, fields, 0) && Holds(member.name, fields, 2) && Holds(member.localAddress, fields, 9)
               && Holds(member.role, fields, 10) && Holds(member.publicAddress, fields, 11)
               && Holds(member.extraAddress, fields, 13) && Holds(member.key, fields, 16));
    FUZZ_CHECK(member.flagA == Flag(fields, 1, L'M') && member.flagD == Flag(fields, 3, L'N')
               && member.flagB == Flag(fields, 4, L'N') && member.flagC == Flag(fields, 5, L'N')
               && member.flagE == Flag(fields, 6, L'N') && member.flagF == Flag(fields, 7, L'N'));
    FUZZ_CHECK(member.publicPort == Number(fields, 12));

    CSubRoomInfo room;
    size_t observed = 0;
    bool whole = ParseSubRoomRecord(record.data(), int(record.size()), room, [&](const wchar_t* field) {
        FUZZ_CHECK(observed < fields.size() && fields[observed] == field);
        ++observed;
    });
    FUZZ_CHECK(whole == (fields.size() > 11));
    FUZZ_CHECK(observed == (whole ? 12 : fields.size()));
    FUZZ_CHECK(room.room == Number(fields, 0) && room.value5 == Number(fields, 5) && room.value7 == Number(fields, 7)
               && room.value8 == Number(fields, 8) && room.memberCount == Number(fields, 9));
    FUZZ_CHECK(Holds(room.text1, fields, 1) && Holds(room.text2, fields, 2) && Holds(room.text3, fields, 3)
               && Holds(room.text4, fields, 4) && Holds(room.text6, fields, 6) && Holds(room.text10, fields, 10)
               && Holds(room.text11, fields, 11));
}

// ASCII letters turned to the other case.
std::wstring OtherCase(const std::wstring& text)
{
    std::wstring other = text;
    for (wchar_t& c : other) {
        if (c >= L'a' && c <= L'z')
            c = wchar_t(c - L'a' + L'A');
        else if (c >= L'A' && c <= L'Z')
            c = wchar_t(c - L'A' + L'a');
    }
    return other;
}

// Two identifiers as the lists compare them, and a field copied into a
// member of a width the input picks.
void CheckIdsAndCopies(const std::vector<std::wstring>& fields, FuzzedDataProvider& choices)
{
    const std::wstring a = fields[0];
    const std::wstring b = fields.size() > 1 ? fields[1] : std::wstring();
    FUZZ_CHECK(SameId(a.c_str(), b.c_str()) == (a == b));
    FUZZ_CHECK(SameId(a.c_str(), a.c_str()) && !SameId(a.c_str(), nullptr) && !SameId(nullptr, a.c_str()));
    FUZZ_CHECK(SameIdIgnoringCase(a.c_str(), b.c_str()) == SameIdIgnoringCase(b.c_str(), a.c_str()));
    FUZZ_CHECK(!SameId(a.c_str(), b.c_str()) || SameIdIgnoringCase(a.c_str(), b.c_str()));
    FUZZ_CHECK(SameIdIgnoringCase(a.c_str(), OtherCase(a).c_str()));
    FUZZ_CHECK(!SameIdIgnoringCase(a.c_str(), (a + L"x").c_str()) && !SameIdIgnoringCase(a.c_str(), nullptr));

    // The member is an allocation of its own width, so a write past it shows.
    const int width = choices.ConsumeIntegralInRange<int>(0, 64);
    std::vector<wchar_t> member(size_t(width), L'#');
    CopyReplyText(member.data(), width, a.c_str());
    if (width == 0)
        return;
    const std::wstring expected = a.substr(0, size_t(width - 1));
    FUZZ_CHECK(std::wstring(member.data()) == expected);
    wchar_t none[1] = {L'#'};
    CopyReplyText(none, 1, nullptr);
    FUZZ_CHECK(none[0] == L'\0');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Wide text from byte pairs, little-endian as UTF-16 arrives.
    std::wstring text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text += wchar_t(data[i] | data[i + 1] << 8);

    std::vector<std::wstring> expected;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != L'\x0002')
            continue;
        if (i > start)
            expected.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    std::vector<std::wstring> records;
    SplitReplyRecords(text.data(), int(text.size()), [&](const wchar_t* record, int length) {
        FUZZ_CHECK(record >= text.data() && length > 0 && record + length <= text.data() + text.size());
        records.push_back(std::wstring(record, size_t(length)));
    });
    FUZZ_CHECK(records == expected);
    FUZZ_CHECK(CountReplyRecords(text.data(), int(text.size())) == int(expected.size()));
    FUZZ_CHECK(CountReplyRecords(nullptr, int(text.size())) == 0 && CountReplyRecords(text.data(), -1) == 0);
    // Each record as the lists read it, and the whole text as one record.
    for (const std::wstring& record : records)
        CheckRecord(record);
    CheckRecord(text);
    FuzzedDataProvider choices(data, size);
    CheckIdsAndCopies(ModelFields(text), choices);
    return 0;
}
