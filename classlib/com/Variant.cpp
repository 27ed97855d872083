/*
 * Converts between narrow text, BSTR and VARIANT while keeping one owner for each resource. Narrow
 * text passes through the calling thread's ANSI code page in both directions. Copies go through
 * VariantCopy, moves transfer the raw bits and empty the source, and the To functions convert into
 * a temporary, leaving the variant itself unchanged.
 */
#include "classlib/com/Variant.h"

#include <string.h>

namespace {

BSTR AllocNarrow(const char* text)
{
    if (text == nullptr)
        return nullptr;
    int length = static_cast<int>(strlen(text));
    // The length leaves out the terminator, which SysAllocStringLen adds itself. Null text stays a
    // null BSTR, while "" becomes an allocated empty one.
    int needed = length > 0 ? MultiByteToWideChar(CP_THREAD_ACP, 0, text, length, nullptr, 0) : 0;
    BSTR wide = SysAllocStringLen(nullptr, static_cast<UINT>(needed));
    if (wide != nullptr && needed > 0)
        MultiByteToWideChar(CP_THREAD_ACP, 0, text, length, wide, needed);
    return wide;
}

} // namespace

CBstr::CBstr(const char* text) : m_str(AllocNarrow(text)) {}

std::string CBstr::Narrow() const
{
    int length = static_cast<int>(Length());
    if (length == 0)
        return std::string();
    // Passing the length explicitly keeps embedded null characters.
    int needed = WideCharToMultiByte(CP_THREAD_ACP, 0, m_str, length, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(needed > 0 ? needed : 0), '\0');
    if (needed > 0)
        WideCharToMultiByte(CP_THREAD_ACP, 0, m_str, length, &text[0], needed, nullptr, nullptr);
    return text;
}

CVariant::CVariant(const VARIANT& other)
{
    VariantInit(this);
    // A failed copy is marked VT_ERROR, so it cannot pass for an empty value.
    if (FAILED(VariantCopy(this, const_cast<VARIANT*>(static_cast<const VARIANT*>(&other)))))
        vt = VT_ERROR;
}

CVariant::CVariant(CVariant&& other) noexcept
{
    *static_cast<VARIANT*>(this) = other;
    // VariantInit only resets the type and frees nothing; without it both variants would release
    // the same resource.
    VariantInit(&other);
}

CVariant& CVariant::operator=(const CVariant& other)
{
    if (this != &other && FAILED(VariantCopy(this, const_cast<VARIANT*>(static_cast<const VARIANT*>(&other)))))
        vt = VT_ERROR;
    return *this;
}

CVariant& CVariant::operator=(CVariant&& other) noexcept
{
    if (this != &other) {
        // The old value must be released before the bits are overwritten, or it would leak.
        VariantClear(this);
        *static_cast<VARIANT*>(this) = other;
        VariantInit(&other);
    }
    return *this;
}

CVariant::CVariant(const char* text)
{
    Set(VT_BSTR);
    bstrVal = AllocNarrow(text);
}

CVariant::CVariant(IDispatch* object)
{
    Set(VT_DISPATCH);
    pdispVal = object;
    if (object != nullptr)
        object->AddRef();
}

CVariant::CVariant(IUnknown* object)
{
    Set(VT_UNKNOWN);
    punkVal = object;
    if (object != nullptr)
        object->AddRef();
}

VARIANT CVariant::Detach()
{
    // Ownership moves to the caller, who must clear the returned value.
    VARIANT value = *this;
    VariantInit(this);
    return value;
}

long CVariant::ToLong(long fallback) const
{
    VARIANT converted;
    VariantInit(&converted);
    if (FAILED(VariantChangeType(&converted, const_cast<CVariant*>(this), 0, VT_I4)))
        return fallback;
    // A VT_I4 holds no resource, so no VariantClear is needed.
    return converted.lVal;
}

bool CVariant::ToBool(bool fallback) const
{
    VARIANT converted;
    VariantInit(&converted);
    if (FAILED(VariantChangeType(&converted, const_cast<CVariant*>(this), 0, VT_BOOL)))
        return fallback;
    // VARIANT_TRUE is -1, not 1, hence the comparison with VARIANT_FALSE.
    return converted.boolVal != VARIANT_FALSE;
}

std::wstring CVariant::ToString() const
{
    VARIANT converted;
    VariantInit(&converted);
    if (FAILED(VariantChangeType(&converted, const_cast<CVariant*>(this), 0, VT_BSTR)))
        return std::wstring();
    // SysStringLen keeps embedded nulls; the text is copied before the temporary BSTR is freed.
    std::wstring text = converted.bstrVal != nullptr ? std::wstring(converted.bstrVal, SysStringLen(converted.bstrVal))
                                                     : std::wstring();
    VariantClear(&converted);
    return text;
}
