// Looking a key up in the text of a Windows profile (INI) file, by the rules
// of the system's profile-string service, so that a file that read right
// through the service reads the same here:
// - lines end at CR or LF; blanks (space, tab, vertical tab, form feed and
//   Ctrl-Z) around a line, a name or a value do not count;
// - a line that starts with '[' and has a ']' opens the section named by
//   what lies between the '[' and the last ']'; anything after it is ignored;
// - only the first section of a name is searched, and in it the first line
//   of the key; a key line without '=' has no value;
// - one pair of equal quotes (" or ') around a value is dropped;
// - a value ends at a NUL character;
// - section and key names compare without regard to (ASCII) letter case.
#pragma once
#include <string>

// True and *value set when `section` has `key` with a value.
bool FindProfileValue(const std::wstring& text, const char* section, const char* key, std::wstring* value);
