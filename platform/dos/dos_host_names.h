// Host names in DOS terms. DOS names are bytes of code page 437; host
// names are UTF-8 (POSIX names taken as UTF-8, Windows names converted
// from UTF-16).
//
// A host name whose characters all exist in code page 437 (printable ASCII
// and the upper half) is those bytes in DOS, upper-cased as DOS does:
// "dä" is "DÄ". Any other host name (a character the code page lacks, or
// bytes that are not UTF-8, such as a Latin-1 name) is shown by a stand-in:
// each such character or byte becomes '_', and '~' and eight upper-case
// hex digits of the FNV-1a hash of the whole host name are put before the
// extension (after its last '.'), or at the end when there is none:
// "日本.txt" is "__~XXXXXXXX.TXT". A stand-in matches only the host name
// that made it, and not even that one when two entries of a folder make
// the same stand-in, so it never opens a wrong file.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace dos {

// A DOS byte upper-cased as DOS does: ASCII letters, and the letters of
// code page 437 that it holds in both cases (ä Ä, ö Ö, ü Ü, å Å, é É, ç Ç,
// æ Æ, ñ Ñ). Other bytes stay as they are.
char upper_byte(char c);
std::string upper(std::string_view text);

// Whether DOS refuses the name for a new file or directory: it holds a
// control code or one of * ? < > | " + = ; , [ ].
bool refused_new_name(std::string_view dos_name);

// The DOS name of a host name, upper case.
std::string dos_form(std::string_view host_name);
// Whether the host name needs a stand-in.
bool needs_stand_in(std::string_view host_name);
// Host text that names DOS paths (a setting, a command-line argument) in
// code page 437: each name between the separators '\', '/', ':' and ';'
// as its characters where the code page holds them all (their case
// kept), else as the name's stand-in, so that it names the host file it
// says.
std::string dos_text(std::string_view host_text);
// The host name of DOS bytes, as UTF-8; nothing for a byte that no host
// name can hold (the control codes and 7Fh).
std::optional<std::string> host_form(std::string_view dos_name);

}  // namespace dos
