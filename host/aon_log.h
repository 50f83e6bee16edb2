/*
 * Decoder of the always-on core's log records.  A record carries the
 * address of its format string and up to eight argument words; the format
 * strings are in the unstripped program's section "DIAG_NON_LOAD.rodata"
 * (not loaded, addresses from 0), fatal texts and %s arguments in its
 * loaded sections.  The decoder reads the program's section headers and
 * symbol table and prints a record as the core would have.
 *
 * The program file and the records are outside input: every header, table
 * and text is checked against the file's size; an address that names no
 * text gives nullopt (a %s argument is looked up in the loaded sections
 * only), a missing argument prints as "(missing)" and a %s
 * argument that names no text as "(bad address 0x...)".  Width and
 * precision are capped at 64.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

/* One log record of the always-on core. */
struct aon_record {
    uint64_t time_us;
    uint32_t fmt;
    std::vector<uint32_t> args;
};

/* A file of records as the chip model saves them: per record its time (two
 * words, low first), the format's address, the argument count (at most 8)
 * and the arguments; all words little-endian.  Returns the records before
 * the first bad spot; *stopped_word is the word index of that spot (-1 when
 * the whole file is good) and *why says what is wrong there. */
std::vector<aon_record> aon_parse_records(const uint8_t *data, size_t size, long *stopped_word, std::string *why);
/* The bytes of records in that form. */
std::vector<uint8_t> aon_encode_records(const std::vector<aon_record> &records);

class aon_log_decoder {
public:
    static std::optional<aon_log_decoder> parse(std::vector<uint8_t> file, std::string *why);
    static std::optional<aon_log_decoder> load(const std::string &path, std::string *why);

    /* The zero-terminated text at addr: first in the log strings' section,
     * else in a loaded section.  At most 512 bytes. */
    std::optional<std::string> text(uint32_t addr) const;
    /* The record printed. */
    std::optional<std::string> format(uint32_t fmt_addr, const std::vector<uint32_t> &args) const;
    /* "seconds.micros text" of a record; an undecodable format prints its
     * address. */
    std::string line(const aon_record &r) const;
    /* The function symbol at exactly addr, or "". */
    std::string function_at(uint32_t addr) const;
    /* Whether the log strings' section is present and not allocated. */
    bool diag_unloaded() const { return diag_found_ && !diag_alloc_; }

private:
    struct section {
        uint32_t addr, offset, size;
        bool alloc;
    };
    std::optional<std::string> text_in(const section &s, uint32_t addr) const;
    std::vector<uint8_t> file_;
    std::vector<section> loaded_;
    section diag_{};
    bool diag_found_ = false, diag_alloc_ = false;
    std::vector<std::pair<uint32_t, std::string>> funcs_;
};

}  // namespace host
