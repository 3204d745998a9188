/*
 * Maps text to the card's one-byte on-screen font codes and back. The font is a fixed list: the
 * printable ASCII range, then a list of accented Latin letters and symbols. A character's code is
 * its position in that list, stepped over the unknown mark. encode decodes UTF-8 itself and turns
 * each character into a code with code. character turns a code back into UTF-8 so the screen can
 * be read back. Both search the list linearly.
 */
#include "devices/xecap/dvrXecapCharacterTable.h"

#include <array>

namespace {

constexpr char32_t latinCharacters[] = {
    U'Ä', U'Å', U'Æ', U'Ç', U'É', U'Ñ', U'Ö', U'Ø', U'Ü', U'ß', U'à', U'á', U'â',
    U'ä', U'å', U'æ', U'ç', U'è', U'é', U'ê', U'ë', U'ì', U'í', U'î', U'ï', U'ñ',
    U'ò', U'ó', U'ô', U'ö', U'ø', U'ù', U'ú', U'û', U'ü', U'ý', U'ÿ', U'°', U'µ',
};
// 0x20 up to 0x7E gives 95 printable ASCII characters, at positions 0 to 94; the Latin list
// follows from position 95.
constexpr int asciiCount = 0x7F - 0x20;
// Keeps the list and the declared table size in step, so adding a letter without raising size
// fails to compile.
static_assert(asciiCount + static_cast<int>(std::size(latinCharacters)) == dvrXecapCharacterTable::size);

char32_t characterAt(int position) {
    return position < asciiCount ? static_cast<char32_t>(0x20 + position)
                                 : latinCharacters[position - asciiCount];
}

// Font codes follow table order and step over 127, the card's mark for an unknown character.
std::uint8_t codeAt(int position) {
    return static_cast<std::uint8_t>(position < dvrXecapCharacterTable::unknown ? position : position + 1);
}

std::string utf8(char32_t character) {
    std::string text;
    // Every character in the table is below U+0100, so one or two UTF-8 bytes are enough; é
    // (U+00E9), for example, gives 0xC3 0xA9.
    if (character < 0x80) {
        text += static_cast<char>(character);
    } else {
        text += static_cast<char>(0xC0 | (character >> 6));
        text += static_cast<char>(0x80 | (character & 0x3F));
    }
    return text;
}

} // namespace

std::uint8_t dvrXecapCharacterTable::code(char32_t character) {
    for (int position = 0; position < size; ++position)
        if (characterAt(position) == character)
            return codeAt(position);
    return unknown;
}

std::string dvrXecapCharacterTable::character(std::uint8_t code) {
    for (int position = 0; position < size; ++position)
        if (codeAt(position) == code)
            return utf8(characterAt(position));
    // Codes that no position produces, the unknown mark among them, read back as '?'.
    return "?";
}

std::vector<std::uint8_t> dvrXecapCharacterTable::encode(std::string_view text) {
    std::vector<std::uint8_t> codes;
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        // The length comes from the lead byte; a stray continuation byte or an invalid lead gives
        // 0.
        std::size_t length = lead < 0x80             ? 1
                             : (lead & 0xE0) == 0xC0 ? 2
                             : (lead & 0xF0) == 0xE0 ? 3
                             : (lead & 0xF8) == 0xF0 ? 4
                                                     : 0;
        bool whole = length > 0 && i + length <= text.size();
        char32_t character = length == 1   ? lead
                             : length == 2 ? lead & 0x1F
                             : length == 3 ? lead & 0x0F
                                           : lead & 0x07;
        // For é, 0xC3 0xA9: the lead keeps 0x03, and 0x03 << 6 | 0x29 gives 0xE9.
        for (std::size_t k = 1; whole && k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                whole = false;
            else
                character = (character << 6) | (next & 0x3F);
        }
        // A bad or cut-off sequence costs one unknown code and one byte. The bytes after its lead
        // are then decoded again as leads, so each lone continuation byte adds its own unknown
        // code.
        if (!whole) {
            codes.push_back(unknown);
            ++i;
            continue;
        }
        // A well-formed character that is not in the table, such as any three- or four-byte one,
        // still becomes unknown through code.
        codes.push_back(code(character));
        i += length;
    }
    return codes;
}
