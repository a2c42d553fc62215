#pragma once

// Decoding and cutting UTF-8, for the checks of the input's text and for file
// names cut to a length without splitting a character.

#include <cstddef>
#include <string_view>

namespace meshbridge {

// What DecodeUtf8 finds at the front of a text.
struct TUtf8Sequence {
  // 1 to 4 for a well-formed sequence; 0 when the bytes there are not UTF-8, or
  // are the start of a sequence that the text's end cuts short (CutShort)
  std::size_t Length = 0;
  bool CutShort = false;
  char32_t CodePoint = 0;
};

// The UTF-8 sequence at the front of text, which must not be empty. Well-formed
// means no stray continuation byte, no over-long form, no surrogate and nothing
// above U+10FFFF; a sequence is known to be ill-formed from its first bad byte, so
// CutShort is set only when every byte present could begin a well-formed one.
inline TUtf8Sequence DecodeUtf8(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {1, false, lead};
  std::size_t length;
  // the range allowed for the second byte keeps out over-long forms, surrogates and values past U+10FFFF
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  char32_t codePoint = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i == text.size()) return {0, true, 0};
    const unsigned char next = byte(i);
    if (i == 1 ? next < low || next > high : (next & 0xC0) != 0x80) return {};
    codePoint = codePoint << 6 | (next & 0x3F);
  }
  return {length, false, codePoint};
}

// The longest length, up to limit, at which text can be cut without cutting a
// UTF-8 sequence in two: limit itself unless a continuation byte follows it.
// Bytes that are not UTF-8 are cut anywhere.
inline std::size_t Utf8CutLength(std::string_view text, std::size_t limit) {
  if (limit >= text.size()) return text.size();
  constexpr std::size_t kLongestSequence = 4;
  const auto isContinuation = [&](std::size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
  for (std::size_t cut = limit; cut > 0 && limit - cut < kLongestSequence; --cut)
    if (!isContinuation(cut)) return cut;
  return limit;
}

}  // namespace meshbridge
