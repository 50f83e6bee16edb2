// Decoder of the firmware's binary log: reads the message descriptor table
// out of the image's ELF file and turns log buffers (a whole 1500-byte
// buffer, or the payload of the host's log event) into text lines.
//
// The descriptor table is the image's section "wlan_log_desc": 16-byte
// rows {format address, argument count, file address, line}.  The rows
// hold link-time addresses (an i386 REL image keeps the addend of each
// relocation in place, so a PIE file still holds them), which this reader
// maps to bytes through the ELF section headers.  Nothing of the image
// needs to run, and no table file has to be kept in step with the image.
//
// A buffer is never trusted: every word is checked before it is used, and
// a buffer that does not parse is refused with the word index where it
// stopped making sense, never printed as garbage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct log_desc_row {
    bool resolved = false;   // format and file texts found in the image
    std::string fmt;
    uint32_t nargs = 0;
    uint32_t module = 0;     // the log call's module (the record carries none)
    std::string file;
    uint32_t line = 0;
};

struct log_desc_table {
    std::vector<log_desc_row> rows;
};

// Parses an ELF32 little-endian image held in memory; nullopt with *err.
std::optional<log_desc_table> parse_log_desc_table(const std::vector<uint8_t> &elf, std::string *err);
std::optional<log_desc_table> load_log_desc_table(const std::string &path, std::string *err);

struct log_record {
    uint32_t word = 0;       // index of the record's first word in the buffer
    uint64_t ts = 0;         // system ticks since the buffer's base
    uint32_t desc = 0;
    uint32_t thread = 0;     // 31: no cmnos thread
    uint32_t level = 0;      // low 3 bits of the level
    std::vector<uint32_t> args;
};

struct log_buffer {
    uint32_t dropped = 0;
    uint64_t base = 0;       // base timestamp, system ticks
    std::vector<log_record> records;
};

struct log_decode_error {
    uint32_t word = 0;       // word index in the buffer (full-buffer numbering)
    std::string what;
};

// bytes: either the full buffer (words 0-374, with word 3 the TLV header
// and word 4 the dropped count) or the log event's payload (starting at
// word 3).  The record area ends where the TLV header says.  When table
// is given, every record's descriptor index and argument count are checked
// against it.  False with *err at the first word that does not parse;
// *out then holds the header's values and the records before that word.
// A buffer cut short (fewer bytes than its TLV says, or not whole words)
// gives the records before the cut and false with *err naming the cut.
bool decode_log_buffer(const uint8_t *bytes, size_t len, const log_desc_table *table, log_buffer *out,
                       log_decode_error *err);

// One printf-style format with 32-bit word arguments; %s prints the
// string's address (the text lives in the image, not in the record).
std::string format_log_message(const std::string &fmt, const std::vector<uint32_t> &args);

// "<seconds>.<us> T<thread> M<module> <file>:<line> L<level> <message>"
std::string format_log_record(const log_desc_table &table, const log_buffer &buf, const log_record &rec);

}  // namespace host
