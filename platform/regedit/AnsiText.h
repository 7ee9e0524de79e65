#pragma once
// The 8-bit text of REGEDIT4 files: the ANSI code page of a western Windows installation (Windows-1252).
#include <string>
#include <string_view>

namespace mx {

std::wstring AnsiToWide(std::string_view bytes);
// The same into out, whose room is kept from one text to the next.
void AnsiToWideInto(std::string_view bytes, std::wstring& out);

}  // namespace mx
