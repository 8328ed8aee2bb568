#pragma once
// Turns the parameter lines into the body of an
// application/x-www-form-urlencoded POST.

#include <string>

#include "platform/TStringList.h"

// Percent-encodes a value byte by byte: the eight characters of "*#%<> []"
// and every byte below 33 or above 128 become "%" and two upper-case hex
// digits. Everything else, "&", "=", "+" and the byte 128 included, is copied.
std::string EncodeFormValue(const std::string& value);

// Every "name=value" line as name "=" encoded value (bare names as they are),
// joined: each followed by CR LF, codes 0 to 32 trimmed off both ends of the
// whole text, and, with two or more lines, every remaining CR LF turned into
// "&". The lines themselves are left as they were.
std::string BuildFormBody(const TStringList& lines);
