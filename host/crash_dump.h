/*
 * The host peer's side of the image's crash dump: finding the dump index in
 * the memory the host can still read after the image stopped, parsing its
 * 56-byte entries, reading each named dump and saving the lot as a file.
 *
 * What the host reads: its own host memory (the link's shared file) and the
 * image's memory as the root domain leaves it after the stop (the ramdump
 * file the image was started with, KORA_RAMDUMP).  The index is found by
 * content: a run of entries whose first is "UMAC_REG".  Everything read is
 * untrusted: names must be printable and zero-padded, and an entry whose
 * bytes do not lie in readable memory (or exceed 1 MiB) is not read.
 *
 * Saved file: the index as the image wrote it (count x 56 bytes), then each
 * entry's bytes in index order, back to back.  An entry the host could not
 * read is saved with size 0 in the file's index and no bytes.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hostlink/hostlink.h"

namespace host {

constexpr size_t CRASH_DUMP_ENTRY_SIZE = 56;
constexpr size_t CRASH_DUMP_NAME_SIZE = 20;
/* Entries an index holds at most (the image has 10). */
constexpr size_t CRASH_DUMP_MAX_ENTRIES = 64;
/* The first entry's name, by which the index is found. */
constexpr const char *CRASH_DUMP_FIRST_NAME = "UMAC_REG";
/* A single entry larger than this is not read (1 MiB; the largest the
 * image writes is 0x296E0 bytes). */
constexpr uint32_t CRASH_DUMP_MAX_ENTRY_BYTES = 1u << 20;

struct crash_dump_entry {
    std::string name;
    uint64_t paddr = 0;
    uint32_t size = 0;
    uint64_t t_start = 0;
    uint64_t t_end = 0;
};

/* One entry from n bytes; false when n < 56 or the name is empty, not
 * printable or not zero-padded. */
bool crash_dump_parse_entry(const uint8_t *p, size_t n, crash_dump_entry &out);
/* Whole entries from the front of p until one does not parse (at most
 * CRASH_DUMP_MAX_ENTRIES); false when not even the first parses. */
bool crash_dump_parse_index(const uint8_t *p, size_t n, std::vector<crash_dump_entry> &out);
/* The 56 bytes of an entry (names longer than 20 bytes are cut). */
void crash_dump_pack_entry(const crash_dump_entry &e, uint8_t out[CRASH_DUMP_ENTRY_SIZE]);
/* "NAME paddr 0x... size N time T0..T1 us". */
std::string crash_dump_line(const crash_dump_entry &e);

/* Memory the host can read after the stop, by bus (physical) address. */
class crash_memory {
public:
    /* Loads a ramdump file (chunks of a 4096-byte header {"KRAM", vaddr,
     * paddr, size} and the bytes); false when it cannot be read or has no
     * chunk.  Chunks that do not add up end the walk. */
    bool load_ramdump(const std::string &path);
    /* Adds a copy of host memory at its bus addresses. */
    void add_host_memory(const hostlink::host_memory &mem);
    /* Adds any bytes at a bus address (tests). */
    void add(uint64_t paddr, std::vector<uint8_t> bytes);
    /* Pointer to len bytes at paddr inside one block, or nullptr. */
    const uint8_t *at(uint64_t paddr, uint64_t len) const;

    struct block {
        uint64_t paddr;
        std::vector<uint8_t> bytes;
    };
    const std::vector<block> &blocks() const { return blocks_; }

private:
    std::vector<block> blocks_;
};

struct crash_dump {
    uint64_t index_paddr = 0;
    std::vector<uint8_t> index;          /* the index bytes as found */
    std::vector<crash_dump_entry> entries;
    std::vector<std::vector<uint8_t>> data;  /* by entry */
    std::vector<bool> readable;              /* by entry: data came from memory */
};

/* Finds the index (8-byte aligned, first entry CRASH_DUMP_FIRST_NAME) and
 * reads every entry's bytes; false when no index is found. */
bool crash_dump_fetch(const crash_memory &mem, crash_dump &out);
/* The file's bytes, as described above. */
std::vector<uint8_t> crash_dump_file_bytes(const crash_dump &d);
bool crash_dump_save(const std::string &path, const crash_dump &d);
/* Reads a saved file back: the index from its front and each entry's bytes
 * after it; false when the index does not parse or the file is short. */
bool crash_dump_load_file(const std::vector<uint8_t> &file, crash_dump &out);

/* How many of a region's words print by offset at most (its named
 * registers print all). */
constexpr size_t CRASH_DUMP_WORDS_SHOWN = 32;
/* A register entry's bytes decoded through the image's region lists
 * (platform/debug/platform_dump_regions.h): for each region a line with
 * its block, offsets, words and non-zero words, then every register the
 * chip headers name in it with its address and value, then its other
 * non-zero words by offset (the first CRASH_DUMP_WORDS_SHOWN).  Empty when
 * name is not a register entry or bytes do not hold its regions exactly
 * (an entry the host could not read, or a dump of another layout). */
std::vector<std::string> crash_dump_region_lines(const std::string &name, const std::vector<uint8_t> &bytes);

}  // namespace host
