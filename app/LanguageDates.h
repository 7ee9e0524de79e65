#pragma once
// How each of the twenty languages writes dates and times (names, order, 12- or 24-hour clock).
#include "platform/base/LocalDates.h"

// The conventions of the language table's row; English for an index out of range.
mx::DateConventions LanguageDateConventions(int langId);
