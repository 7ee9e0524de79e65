#pragma once
// Message boxes label their buttons in the program's language.

// Takes the button texts from the current language file; a text the file lacks stays English.
void ApplyMessageBoxTexts();
