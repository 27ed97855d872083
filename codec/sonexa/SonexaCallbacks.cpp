/*
 * Gives both callback bases out-of-line special members, so derived classes link to these bodies
 * instead of compiling their own.
 */
#include "codec/sonexa/SonexaCallbacks.h"

Sonexa_transport::Sonexa_transport() = default;
Sonexa_transport::Sonexa_transport(const Sonexa_transport&) = default;
Sonexa_transport::~Sonexa_transport() = default;
Sonexa_transport& Sonexa_transport::operator=(const Sonexa_transport&)
{
    return *this;
}

Sonexa_error::Sonexa_error() = default;
Sonexa_error::Sonexa_error(const Sonexa_error&) = default;
Sonexa_error::~Sonexa_error() = default;
Sonexa_error& Sonexa_error::operator=(const Sonexa_error&)
{
    // There are no fields to copy, so self-assignment needs no check.
    return *this;
}
