// Code page 437 as Unicode, for drawing on a host terminal and for logs.
#pragma once
#include <cstdint>
#include <string>

char32_t cp437_to_unicode(uint8_t ch);
void append_utf8(std::string& out, char32_t cp);
