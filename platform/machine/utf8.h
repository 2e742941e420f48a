// UTF-8, the host's text: the one encoder and decoder of the platform.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Appends cp (at most U+10FFFF) as UTF-8.
void append_utf8(std::string& out, char32_t cp);

// The code point that starts at text[i], with i moved past it. False, and
// i left where it was, when the bytes there are not well-formed: a stray
// continuation byte or a lead byte no sequence starts with, a sequence cut
// short, an overlong form, a surrogate or a value past U+10FFFF.
bool next_utf8(std::string_view text, size_t& i, char32_t& cp);

// Every code point of text, appended to out; false when any part of text
// is not well-formed (out then holds the code points before it).
bool decode_utf8(std::string_view text, std::u32string& out);
