// Numbers typed into the tool's edit boxes, and the ranges the calls they
// feed take: a value outside is refused with a message, never changed.
#pragma once
#include <string>

namespace tool {

// The text as a signed decimal integer (optional sign, digits only, within
// the 32-bit range); `fallback` when it is empty or anything else.
int IntOrDefault(const std::wstring& text, int fallback);

// An edit box that feeds a call: what it is called, the values the call
// takes, and what an empty box sends.
struct TypedField {
    const wchar_t* korean;
    const wchar_t* english;
    int lowest;
    int highest;
    int emptyValue;
};

extern const TypedField kJobKindField;   // GRABBER page, "Job Kind": 1 to 14 (the job table)
extern const TypedField kContrastField;  // FINGER and PALM pages: 2 (automatic) to 35
extern const TypedField kKeyField;       // KEYPAD page: 0 to 255 (one byte)

// The value to send, or false with the message that says why the text is
// refused. An empty box sends the field's empty value.
bool CheckTyped(const TypedField& field, const std::wstring& text, int* value, std::wstring* refusal);

// The overlay text in `codePage`, when every character has its own byte
// form there (no best-fit or default character) and it fits in `maxBytes`;
// else false with the message.
bool CheckOverlayText(const std::wstring& text, unsigned codePage, size_t maxBytes, std::string* bytes,
                      std::wstring* refusal);

}  // namespace tool
