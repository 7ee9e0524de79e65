#pragma once
// The messages of the error codes the platform returns: Win32 codes (ERROR_*) and HRESULTs, in one table, so
// a failure reported to the user names what went wrong whichever layer of the platform it came from.
#include <cstdint>
#include <span>

namespace mx {

struct SystemError {
  std::uint32_t code;
  const char* name;     // the constant's name, as the platform's headers declare it
  const wchar_t* text;  // one sentence, as the system words it
};

// Every entry; a code is listed once under each name the platform gives it.
std::span<const SystemError> SystemErrorTable();

// The message of a code, or nullptr when the table has none. A code that is both a Win32 code and a success
// HRESULT (0, 1) reads as the Win32 code; an HRESULT made from a Win32 code reads as that code.
const wchar_t* SystemErrorText(std::uint32_t code);

}  // namespace mx
