#pragma once
// What every request head the client writes must be, whatever the URL,
// Location or cookies that went into it: either the writer refused it, and
// then the target or host did hold a control character, or each line of the
// head ends with CR LF, no CR, LF or NUL stands anywhere else, and the
// request line holds no control character at all. A breach traps.

#include "http/ControlCharacters.h"
#include "http/HttpErrors.h"
#include "http/RequestHead.h"

#include <algorithm>
#include <string>
#include <string_view>

inline bool HoldsUrlControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), IsUrlControlCharacter);
}

inline void CheckRequestHead(const TRequestDescription& request) {
  std::string head;
  try {
    head = WriteRequestHead(request);
  } catch (const EIdControlCharacterInUrl&) {
    if (!HoldsUrlControlCharacter(request.Target) && !HoldsUrlControlCharacter(request.Host)) __builtin_trap();
    return;
  } catch (const EIdControlCharacterInHeader&) {
    return;
  }
  if (HoldsUrlControlCharacter(request.Target) || HoldsUrlControlCharacter(request.Host)) __builtin_trap();
  if (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) __builtin_trap();
  const std::string_view text(head);
  const std::size_t requestLineEnd = text.find("\r\n");
  if (HoldsUrlControlCharacter(text.substr(0, requestLineEnd))) __builtin_trap();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\0') __builtin_trap();
    if (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) __builtin_trap();
    if (c == '\n' && (i == 0 || text[i - 1] != '\r')) __builtin_trap();
  }
}
