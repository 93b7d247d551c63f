#pragma once
// Strings of the program's resource library, looked up by numeric id.
#include <string>

// The text of string id, or an empty string when there is none.
std::string LoadAppString(long id);

// Copies the text of id into buffer (size bytes, terminated), cut at size - 1
// bytes without splitting a character. Answers the number of bytes copied;
// 0 and an empty buffer when there is no such string.
int LoadAppString(char* buffer, unsigned id, int size);

// The same, then made a length-prefixed string in place: one length byte and
// at most min(255, size - 1) bytes of text.
int LoadAppPString(unsigned char* buffer, unsigned id, int size);
