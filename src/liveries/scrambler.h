// The program's own stored forms of registrations, airline codes and type codes in its data files.
// Obfuscation, not secrecy. A stored form never holds ",", a blank, a tab, CR or LF, and no
// character but "+" stands for "+", so stored lists split and trim safely. Pure functions.
#pragma once

#include <string>
#include <string_view>

namespace vrx {

// Registration form, character by character by position (at most 24). Empty in, empty out. A length
// of 1 or above 24 is logged as a warning; a lower-case letter (or a character outside the printable
// ASCII set) logs its line and throws std::runtime_error "regcode encrypt error"; a 25th character
// throws std::out_of_range.
std::string gf_encryptRegcode(std::string_view plain);
// The inverse; a 25th character throws std::out_of_range.
std::string gf_decryptRegcode(std::string_view stored);
// gf_decryptRegcode of a registration form read from a file: a form of more than 24 characters
// throws std::invalid_argument "registration \"{}\" has more than 24 characters".
std::string gf_decryptStoredRegcode(std::string_view stored);
// Airline form: 6 characters for a 3-character code. Anything but 3 characters throws
// std::runtime_error "encrypt airl \"{}\" error".
std::string gf_encryptAirline(std::string_view plain);
// 6 characters: the code; 3 characters: the input after the warning "Unencrypted airline {} in
// decrypt airl?"; empty: empty; any other length throws std::runtime_error "decrypt airl \"{}\" error".
std::string gf_decryptAirline(std::string_view stored);
// Type form: as long as the code (2 to 4 characters), one rule per position; a character outside the
// printable ASCII set throws std::runtime_error "type encrypt error".
std::string gf_encryptType(std::string_view plain);
// The inverse; lengths of 1 or above 4 use the rules of positions 1 to 4 in turn.
std::string gf_decryptType(std::string_view stored);

}  // namespace vrx
