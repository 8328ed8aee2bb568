#pragma once
// Base64 as in RFC 4648 section 4: the standard alphabet, "=" padding, all on
// one line (no line breaks, unlike MIME's 76-column form, which would break
// an HTTP header).

#include <string>
#include <string_view>

std::string EncodeBase64(std::string_view bytes);
