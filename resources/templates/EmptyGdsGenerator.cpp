// Writes the Edit item's template: an empty GDSII stream file of our own
// making, one library "EMPTY" without structures (HEADER, BGNLIB, LIBNAME,
// UNITS, ENDLIB). Dates are fixed, so every build writes the same bytes.
//
// Usage: quenlo_emptygds <output file>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <vector>

namespace {

std::vector<uint8_t> file;

void Record(uint8_t type, uint8_t dataType, const std::vector<uint8_t> &payload)
{
    const auto length = static_cast<uint16_t>(payload.size() + 4);
    file.insert(file.end(), {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF), type, dataType});
    file.insert(file.end(), payload.begin(), payload.end());
}

std::vector<uint8_t> Int16s(std::initializer_list<int16_t> values)
{
    std::vector<uint8_t> bytes;
    for (int16_t v : values)
        bytes.insert(bytes.end(), {static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8), static_cast<uint8_t>(v & 0xFF)});
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: quenlo_emptygds <output file>\n";
        return 2;
    }
    Record(0x00, 0x02, Int16s({600}));                                       // HEADER: stream version 6
    Record(0x01, 0x02, Int16s({2024, 1, 1, 0, 0, 0, 2024, 1, 1, 0, 0, 0})); // BGNLIB: modified, accessed
    Record(0x02, 0x06, {'E', 'M', 'P', 'T', 'Y', 0});                        // LIBNAME, padded to even length
    // UNITS: 0.001 user unit (1 um) and 1e-9 m per database unit, as GDSII
    // excess-64 base-16 reals.
    Record(0x03, 0x05,
           {0x3E, 0x41, 0x89, 0x37, 0x4B, 0xC6, 0xA7, 0xEF, 0x39, 0x44, 0xB8, 0x2F, 0xA0, 0x9B, 0x5A, 0x51});
    Record(0x04, 0x00, {}); // ENDLIB

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
    return out ? 0 : 1;
}
