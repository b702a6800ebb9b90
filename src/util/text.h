// Small text helpers shared by the engine: lenient UTF-8 decoding, Unicode trimming, line splitting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// Decodes bytes as UTF-8, replacing each invalid sequence (its maximal subpart) with U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// True for a code point with the Unicode White_Space property.
bool is_unicode_white_space(char32_t cp);

// Removes Unicode white space at both ends of a UTF-8 text.
std::string_view trim(std::string_view text);

// Splits git output into lines at LF; a CR right before the LF belongs to the line end; a last line
// without LF counts; a text that ends with LF has no empty last line.
std::vector<std::string_view> split_lines(std::string_view text);

// Decodes the code point at text[i] and moves i past it; a byte that does not start valid UTF-8 reads
// as U+FFFD and moves i by one.
char32_t next_code_point(std::string_view text, std::size_t& i);

// Splits text at runs of Unicode white space; no piece is empty.
std::vector<std::string_view> split_white_space(std::string_view text);

// The separator between the fields of the lines the engine asks git to format (%x1f): U+001F, which
// no ref name, hash or date can hold.
inline constexpr char kFieldSeparator = '\x1f';

// Splits a formatted line at U+001F into at most max_fields fields, the last of which holds the rest
// of the line; a line without the separator is one field.
std::vector<std::string_view> split_fields(std::string_view line,
                                           std::size_t max_fields = std::string_view::npos);

// Reads an unsigned 32-bit decimal number as git prints counts: an optional leading "+" and digits only.
// Anything else, empty or above 4294967295, reads as 0.
std::uint32_t parse_count(std::string_view text);

// Splits text at the first occurrence of sep; nullopt when sep is absent.
std::optional<std::pair<std::string_view, std::string_view>> split_once(std::string_view text,
                                                                        std::string_view sep);

// ASCII lower case.
std::string to_lower_ascii(std::string_view text);

// The first n Unicode scalar values of a UTF-8 text (the whole text when it is shorter).
std::string_view first_chars(std::string_view text, std::size_t n);

}  // namespace quarvel
