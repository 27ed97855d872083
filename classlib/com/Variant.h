// Owning wrappers of the automation types: a BSTR and a VARIANT that free
// what they hold, and build from the C++ values that method calls and events
// pass (long, short, bool, double, float, text, interfaces).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <utility>

class CBstr
{
public:
    CBstr() = default;
    CBstr(const wchar_t* text) : m_str(text != nullptr ? SysAllocString(text) : nullptr) {}
    // Narrow text in the thread's ANSI code page.
    explicit CBstr(const char* text);
    CBstr(const CBstr& other)
        : m_str(other.m_str != nullptr ? SysAllocStringLen(other.m_str, other.Length()) : nullptr)
    {
    }
    CBstr(CBstr&& other) noexcept : m_str(other.m_str) { other.m_str = nullptr; }
    ~CBstr() { SysFreeString(m_str); }
    CBstr& operator=(CBstr other) noexcept
    {
        std::swap(m_str, other.m_str);
        return *this;
    }

    // Takes a string the caller owns (e.g. a callee's out-parameter).
    static CBstr Adopt(BSTR text)
    {
        CBstr owned;
        owned.m_str = text;
        return owned;
    }
    // For out-parameters: frees what is held and hands out the slot.
    BSTR* operator&()
    {
        SysFreeString(m_str);
        m_str = nullptr;
        return &m_str;
    }
    // Gives the string to the caller (e.g. into an out-parameter).
    BSTR Detach()
    {
        BSTR text = m_str;
        m_str = nullptr;
        return text;
    }

    BSTR Get() const { return m_str; }
    UINT Length() const { return SysStringLen(m_str); }
    // The text; a null BSTR reads as empty.
    std::wstring Str() const { return m_str != nullptr ? std::wstring(m_str, Length()) : std::wstring(); }
    // The text in the thread's ANSI code page.
    std::string Narrow() const;

private:
    BSTR m_str = nullptr;
};

class CVariant : public VARIANT
{
public:
    CVariant() { VariantInit(this); }
    CVariant(const VARIANT& other);
    CVariant(const CVariant& other) : CVariant(static_cast<const VARIANT&>(other)) {}
    CVariant(CVariant&& other) noexcept;
    ~CVariant() { VariantClear(this); }
    CVariant& operator=(const CVariant& other);
    CVariant& operator=(CVariant&& other) noexcept;

    CVariant(long value) { Set(VT_I4); lVal = value; }
    CVariant(int value) { Set(VT_I4); lVal = value; }
    CVariant(short value) { Set(VT_I2); iVal = value; }
    CVariant(bool value) { Set(VT_BOOL); boolVal = value ? VARIANT_TRUE : VARIANT_FALSE; }
    CVariant(double value) { Set(VT_R8); dblVal = value; }
    CVariant(float value) { Set(VT_R4); fltVal = value; }
    // A BSTR copy of the text; a null pointer gives a null BSTR.
    CVariant(const wchar_t* text) { Set(VT_BSTR); bstrVal = text != nullptr ? SysAllocString(text) : nullptr; }
    CVariant(const std::wstring& text) : CVariant(text.c_str()) {}
    CVariant(const CBstr& text) : CVariant(text.Get()) {}
    // Narrow text in the thread's ANSI code page; a null pointer gives a null BSTR.
    CVariant(const char* text);
    CVariant(IDispatch* object);
    CVariant(IUnknown* object);

    void Clear() { VariantClear(this); }
    // Gives the value to the caller (e.g. into a VARIANT out-parameter).
    VARIANT Detach();

    // The value converted to the type; fallback when it cannot be.
    long ToLong(long fallback = 0) const;
    bool ToBool(bool fallback = false) const;
    std::wstring ToString() const;

private:
    void Set(VARTYPE type)
    {
        VariantInit(this);
        vt = type;
    }
};

// Arrays of CVariant pass where arrays of VARIANT are asked for.
static_assert(sizeof(CVariant) == sizeof(VARIANT), "CVariant adds no data to VARIANT");
