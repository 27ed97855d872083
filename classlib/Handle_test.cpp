// The owners give back what they hold exactly once: when they go, when they
// are given another, or never when they handed it over; a failed open leaves
// nothing to give back.
#include "classlib/Handle.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "testsupport/TestFolders.h"

namespace {

// GetHandleInformation succeeds only for a value that is an open handle in this process, so its
// success is the answer and the flags it fills in are ignored.
bool IsOpenHandle(HANDLE handle)
{
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != FALSE;
}

// Unnamed, so each call makes a separate kernel object that no other owner shares.
HANDLE NewEvent()
{
    return CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

TEST(CHandle, ClosesWhatItOwnsOnceAndNothingItHandedOver)
{
    HANDLE kept = NewEvent();
    HANDLE closed = NewEvent();
    HANDLE moved = NewEvent();
    HANDLE replaced = NewEvent();
    {
        CHandle detaching(kept);
        CHandle owning(closed);
        CHandle from(moved);
        // The move constructor detaches from the source, which leaves "to" as the one owner that
        // closes "moved" at the end of the block.
        CHandle to(std::move(from));
        EXPECT_EQ(nullptr, from.m_handle);
        CHandle attaching(replaced);
        // The new event is created before Attach runs, while "replaced" is still open. The two
        // therefore have different values, and the next check cannot mistake the new handle for
        // the old one.
        attaching.Attach(NewEvent());
        EXPECT_FALSE(IsOpenHandle(replaced)) << "Attach closes the handle held before";
        EXPECT_EQ(kept, detaching.Detach());
    }
    EXPECT_TRUE(IsOpenHandle(kept));
    EXPECT_FALSE(IsOpenHandle(closed));
    EXPECT_FALSE(IsOpenHandle(moved));
    CHandle(kept).Close();
    EXPECT_FALSE(IsOpenHandle(kept));
}

TEST(CHandle, AFailedOpenOwnsNothing)
{
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null. IsValid has to refuse both,
    // and Close turns the value into null without calling CloseHandle.
    CHandle file(CreateFileW(L"Z:\\no\\such\\folder\\file", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(file.IsValid());
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(nullptr, file.m_handle);
}

TEST(CModule, FreesTheLibraryItLoadedAndFindsItsFunctions)
{
    const std::wstring path = testsupport::ProgramFolder() + L"\\Logger.dll";
    {
        CModule logger;
        ASSERT_TRUE(logger.Load(path.c_str())) << "Logger.dll is built into the program folder";
        // GetModuleHandleW adds no reference, so asking does not keep the library loaded past the
        // block.
        EXPECT_NE(nullptr, GetModuleHandleW(path.c_str()));
        EXPECT_NE(nullptr, logger.GetProc<void (*)()>("Logger_Writeln"));
        EXPECT_EQ(nullptr, logger.GetProc<void (*)()>("Logger_NoSuchFunction"));
    }
    // Null here needs the destructor to have dropped the last reference to the library.
    EXPECT_EQ(nullptr, GetModuleHandleW(path.c_str()));

    CModule missing;
    EXPECT_FALSE(missing.Load(L"Z:\\no\\such\\library.dll"));
    EXPECT_TRUE(missing.Free());
}

TEST(CRegKey, WritesAndReadsBackAndAMissingKeyStaysClosed)
{
    const wchar_t subKey[] = L"Software\\Vistelle\\HandleTest";
    {
        CRegKey key;
        ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, subKey, KEY_SET_VALUE));
        DWORD value = 10000;
        EXPECT_EQ(ERROR_SUCCESS, key.SetValue(L"Number", REG_DWORD, &value, sizeof(value)));
    }
    CRegKey key;
    ASSERT_EQ(ERROR_SUCCESS, key.Open(HKEY_CURRENT_USER, subKey, KEY_QUERY_VALUE));
    // "bytes" goes in as the size of the buffer, here 4 for a DWORD.
    DWORD type = 0, value = 0, bytes = sizeof(value);
    EXPECT_EQ(ERROR_SUCCESS, key.QueryValue(L"Number", &type, &value, &bytes));
    EXPECT_EQ(DWORD(REG_DWORD), type);
    EXPECT_EQ(10000u, value);
    EXPECT_EQ(ERROR_SUCCESS, key.Close());
    // Removes the key for the next run, and gives the Open below a key that does not exist.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_CURRENT_USER, subKey));

    EXPECT_EQ(ERROR_FILE_NOT_FOUND, key.Open(HKEY_CURRENT_USER, subKey, KEY_QUERY_VALUE));
    EXPECT_EQ(nullptr, key.m_hKey);
}

}  // namespace
