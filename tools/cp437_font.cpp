#include "tools/cp437_font.h"

#include <cstddef>

namespace {

// The Unicode character of each code page 437 byte. Byte 00h is blank in the VGA's own font,
// so it takes the space's glyph; bytes below 20h and 7Fh are the pictures the VGA shows for
// them.
constexpr char32_t Cp437Characters[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, // 00h
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C, // 08h
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, // 10h
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, // 18h
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, // 20h
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, // 28h
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, // 30h
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, // 38h
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, // 40h
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, // 48h
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, // 50h
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, // 58h
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, // 60h
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, // 68h
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, // 70h
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, // 78h
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80h
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 88h
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90h
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, // 98h
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0h
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // A8h
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // B0h
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // B8h
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // C8h
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // D0h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // D8h
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // E0h
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, // E8h
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // F0h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, // F8h
};

// Stand-ins where a font lacks a character: the VGA draws 10h and 11h as solid triangles,
// which fonts often hold only as the geometric shapes.
struct StandIn {
    uint8_t code;
    char32_t character;
};
constexpr StandIn StandIns[] = {{0x10, 0x25B6}, {0x11, 0x25C0}};

constexpr uint8_t Psf1Magic[2] = {0x36, 0x04};
constexpr uint8_t Psf1Has512 = 0x01;
constexpr uint8_t Psf1HasTable = 0x02;
constexpr char32_t TableSequence = 0xFFFE; // sequences of characters follow, to the end mark
constexpr char32_t TableEnd = 0xFFFF;      // the end of one glyph's entry

} // namespace

const Glyph MissingGlyph = {0x00, 0x00, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x42,
                            0x42, 0x42, 0x42, 0x42, 0x42, 0x7E, 0x00, 0x00};

bool readPsf(const std::vector<uint8_t>& bytes, PsfFont& font, std::string& error) {
    font = {};
    if (bytes.size() < 4 || bytes[0] != Psf1Magic[0] || bytes[1] != Psf1Magic[1]) {
        error = "not a PSF 1 font";
        return false;
    }
    const uint8_t mode = bytes[2];
    const int rows = bytes[3];
    if (rows != GlyphRows) {
        error = "its glyphs are " + std::to_string(rows) + " rows high, not 16";
        return false;
    }
    if (!(mode & Psf1HasTable)) {
        error = "it has no Unicode table";
        return false;
    }
    const size_t count = mode & Psf1Has512 ? 512 : 256;
    size_t at = 4;
    if (bytes.size() < at + count * GlyphRows) {
        error = "it ends inside its glyphs";
        return false;
    }
    font.glyphs.resize(count);
    for (Glyph& glyph : font.glyphs)
        for (uint8_t& row : glyph)
            row = bytes[at++];
    // One entry a glyph: its characters, 16 bits each, up to a sequence mark or the end mark.
    for (size_t glyph = 0; glyph < count; ++glyph) {
        bool sequences = false;
        for (;;) {
            if (at + 2 > bytes.size()) {
                error = "it ends inside its Unicode table";
                font = {};
                return false;
            }
            const char32_t character = bytes[at] | bytes[at + 1] << 8;
            at += 2;
            if (character == TableEnd) break;
            if (character == TableSequence) sequences = true;
            if (!sequences) font.characters.emplace(character, static_cast<uint16_t>(glyph));
        }
    }
    return true;
}

Cp437Font cp437Font(const std::vector<PsfFont>& fonts) {
    Cp437Font result;
    for (int code = 0; code < 256; ++code) {
        result.glyphs[code] = MissingGlyph;
        result.characters[code] = Cp437Characters[code];
        result.fonts[code] = -1;
        std::vector<char32_t> wanted = {Cp437Characters[code]};
        for (const StandIn& standIn : StandIns)
            if (standIn.code == code) wanted.push_back(standIn.character);
        // The character itself from the first font that has it, else its stand-in.
        for (char32_t character : wanted) {
            for (size_t f = 0; f < fonts.size() && result.fonts[code] < 0; ++f) {
                auto found = fonts[f].characters.find(character);
                if (found == fonts[f].characters.end()) continue;
                result.glyphs[code] = fonts[f].glyphs[found->second];
                result.characters[code] = character;
                result.fonts[code] = static_cast<int>(f);
            }
        }
    }
    return result;
}
