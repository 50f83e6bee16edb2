/*
 * The check the "mhi" stand-in makes of an image before it loads it into
 * the radio chip (method 357; see pcie_mhi.h).
 *
 * On the target the chip's boot ROM authenticates the image and takes what
 * its headers describe.  Here the chip runs the image as a program of this
 * machine, so the stand-in takes only what such a program is: a 32-bit
 * little-endian ELF executable for i386 whose headers, segments and
 * sections lie inside the bytes handed over.  The image area of the
 * PCIe-radio image is the program followed by zeroes up to its end; the
 * zeroes are not part of the program, and anything else after it is
 * refused.  Every field is read byte by byte and every sum in 64 bits,
 * since the bytes come from another domain's memory.
 */
#include <cstdio>

#include "rootpd/pcie_mhi.h"

namespace {

constexpr size_t k_ehdr = 52, k_phdr = 32, k_shdr = 40;
constexpr uint32_t ET_EXEC = 2, EM_386 = 3, PT_LOAD = 1, SHT_NOBITS = 8;

uint32_t u16(const uint8_t *b, size_t at) { return b[at] | static_cast<uint32_t>(b[at + 1]) << 8; }
uint32_t u32(const uint8_t *b, size_t at)
{
    return b[at] | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(b[at + 3]) << 24;
}

bool refuse(std::string *why, const char *what)
{
    if (why != nullptr)
        *why = what;
    return false;
}

}  // namespace

bool rootpd_mhi_image_check(const uint8_t *b, size_t n, size_t *elf_bytes, std::string *why)
{
    if (b == nullptr || n < k_ehdr)
        return refuse(why, "shorter than an ELF header");
    if (b[0] != 0x7F || b[1] != 'E' || b[2] != 'L' || b[3] != 'F')
        return refuse(why, "no ELF magic");
    if (b[4] != 1 || b[5] != 1 || b[6] != 1)
        return refuse(why, "not a 32-bit little-endian ELF file of version 1");
    if (u16(b, 16) != ET_EXEC || u16(b, 18) != EM_386 || u32(b, 20) != 1)
        return refuse(why, "not an executable of this machine");
    uint64_t phoff = u32(b, 28), shoff = u32(b, 32);
    uint32_t phentsize = u16(b, 42), phnum = u16(b, 44), shentsize = u16(b, 46), shnum = u16(b, 48);
    if (u16(b, 40) != k_ehdr || phnum == 0 || phentsize != k_phdr || (shnum != 0 && shentsize != k_shdr))
        return refuse(why, "header sizes that are not ELF32's");
    uint64_t end = k_ehdr;
    auto extend = [&](uint64_t from, uint64_t len) {
        if (from + len > end)
            end = from + len;
        return from + len <= n;
    };
    if (!extend(phoff, uint64_t{phnum} * k_phdr))
        return refuse(why, "program headers past the end");
    if (shnum != 0 && !extend(shoff, uint64_t{shnum} * k_shdr))
        return refuse(why, "section headers past the end");
    bool loads = false;
    for (uint32_t i = 0; i < phnum; i++) {
        size_t at = static_cast<size_t>(phoff) + i * k_phdr;
        if (u32(b, at) == PT_LOAD)
            loads = true;
        if (!extend(u32(b, at + 4), u32(b, at + 16)))
            return refuse(why, "a segment past the end");
    }
    if (!loads)
        return refuse(why, "no loadable segment");
    for (uint32_t i = 0; i < shnum; i++) {
        size_t at = static_cast<size_t>(shoff) + i * k_shdr;
        if (u32(b, at + 4) != SHT_NOBITS && !extend(u32(b, at + 16), u32(b, at + 20)))
            return refuse(why, "a section past the end");
    }
    for (size_t i = static_cast<size_t>(end); i < n; i++)
        if (b[i] != 0) {
            if (why != nullptr) {
                char text[64];
                snprintf(text, sizeof text, "a non-zero byte at 0x%zx after the program", i);
                *why = text;
            }
            return false;
        }
    *elf_bytes = static_cast<size_t>(end);
    return true;
}
