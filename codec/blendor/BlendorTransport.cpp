/*
 * Gives the abstract transport its constructors and an assignment that changes nothing.
 */
#include "codec/blendor/Blendor.h"

CBlendor_transport::CBlendor_transport() = default;
CBlendor_transport::CBlendor_transport(const CBlendor_transport&) = default;
CBlendor_transport& CBlendor_transport::operator=(const CBlendor_transport&)
{
    return *this;
}
