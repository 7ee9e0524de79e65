#pragma once
// A line of text made to fit a width on a DC: whole when it fits, else shortened at a character's end and
// closed by an ellipsis, so no glyph is ever cut by the edge.
#include <string>

#include "platform/gdi/GdiTypes.h"

// text when it fits width pixels with the DC's font; else its longest beginning that fits together with "…"
// (only "…", or nothing, when not even that fits).
std::wstring EllipsizeToWidth(HDC dc, const std::wstring& text, int width);
