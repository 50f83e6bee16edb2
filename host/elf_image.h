/*
 * An image's ELF file as the crash decoder reads it: the bytes its loaded
 * segments hold at their link-time addresses, its function symbols and the
 * address the linker gave the executable's first byte.
 *
 * The decoder uses it to read what a crash record points at (fatal
 * descriptors, message and file texts in the image's read-only data) and
 * to name functions when the toolchain's addr2line is not there.  Only
 * 32-bit little-endian files are read.  The file is outside input: every
 * header, table and string is checked against the file's size, and a read
 * outside the file's bytes fails rather than guesses.  Bytes a segment
 * holds only in memory (its .bss part) are not in the file: reads there
 * fail.
 *
 * The pointers that data segments hold are link-time addresses: an i386
 * position-independent file keeps each relocation's addend in place.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

class elf_image {
public:
    static std::optional<elf_image> parse(std::vector<uint8_t> file, std::string *why);
    static std::optional<elf_image> load(const std::string &path, std::string *why);

    /* The link-time address of the executable's first byte: the symbol
     * __executable_start, else the lowest loaded segment's address. */
    uint32_t first_addr() const { return first_addr_; }
    /* n bytes at a link-time address, from one segment's file bytes. */
    bool read(uint32_t addr, size_t n, uint8_t *out) const;
    bool read_u32(uint32_t addr, uint32_t &v) const;
    /* The zero-terminated text at addr (at most max bytes, printable or
     * not); nullopt when it is not in the file or has no terminator
     * within max. */
    std::optional<std::string> text(uint32_t addr, size_t max) const;
    /* Whether addr lies in a loaded segment's memory. */
    bool contains(uint32_t addr) const;
    /* "function+0xoff" of the function symbol holding addr, or "" (also
     * for an address outside the loaded segments). */
    std::string symbol_of(uint32_t addr) const;
    size_t functions() const { return funcs_.size(); }
    /* The link-time address of the data object named name (a C name, as
     * the symbol table holds it), or nullopt. */
    std::optional<uint32_t> object_addr(const std::string &name) const;
    /* The texts of an array of n text pointers named name (a null pointer
     * or a text not in the file gives ""); empty when there is no such
     * object or it is shorter. */
    std::vector<std::string> text_table(const std::string &name, size_t n) const;

private:
    struct segment {
        uint32_t vaddr, offset, filesz, memsz;
    };
    struct func {
        uint32_t addr, size;
        std::string name;
    };
    std::vector<uint8_t> file_;
    std::vector<segment> segs_;
    std::vector<func> funcs_;   /* sorted by address */
    std::vector<func> objects_; /* data objects, unsorted */
    uint32_t first_addr_ = 0;
};

}  // namespace host
