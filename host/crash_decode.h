/*
 * Decoding of an image's stop for a person: what kind of stop it was, the
 * assertion text or fatal message with its source file and line, the
 * fatal call's parameters, the thread, its registers and its call stack
 * with every address resolved to a function and source line.
 *
 * Input: the exit record (the crash record the image filled, and the exit
 * context the runtime stand-in adds: thread, registers, a copy of the top
 * of the stack, the executable's load address) and, for names, the image's
 * ELF file.  The fatal descriptor the crash record points at lies either in
 * the image's data (a fatal call site's constant) or on the failing
 * thread's stack (an assertion builds it there), and its texts lie in the
 * image's read-only data: each is read from where it is, runtime addresses
 * through the stack copy, link-time ones through the file (a runtime
 * address less the load bias).  The call stack is the frame-pointer chain
 * walked through the stack copy.
 *
 * Everything read is outside input: a pointer that leads nowhere, a chain
 * that loops or a record cut short ends that part of the decode with a
 * note, never with a guess.
 *
 * Use: crash_decode(record, elf) -> report; crash_resolve(report, ...)
 * names the addresses (addr2line, else the symbol table);
 * crash_report_lines(report) is the text.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/elf_image.h"
#include "host/exit_record.h"

namespace host {

/* Offsets in the crash record (`coredump`) that the decoder reads. */
constexpr size_t COREDUMP_NESTED_TEXT = 0x578;
constexpr size_t COREDUMP_NESTED_TEXT_SIZE = 57;
constexpr size_t COREDUMP_PROGRESS = 0xA50;
constexpr size_t COREDUMP_IMAGE_VERSION = 0xA70;
constexpr size_t COREDUMP_ID_SIZE = 128;
constexpr size_t COREDUMP_ERR = 0xC78;
constexpr size_t COREDUMP_ERR_DESC = COREDUMP_ERR + 0x00C;
constexpr size_t COREDUMP_ERR_REGS = COREDUMP_ERR + 0x010;
constexpr size_t COREDUMP_ERR_FLAGS = COREDUMP_ERR + 0x10C;
constexpr size_t COREDUMP_ERR_AUX = COREDUMP_ERR + 0x120;
constexpr size_t COREDUMP_AUX_SIZE = 512;
constexpr size_t COREDUMP_SIZE = 0xFA0;
/* The register save area: R0..R31, then the program counter. */
constexpr size_t COREDUMP_REG_FP = 30, COREDUMP_REG_LR = 31, COREDUMP_REG_PC = 32;
/* The 10-byte fatal descriptor {u16 line, u32 message, u32 file}. */
constexpr size_t FATAL_DESC_SIZE = 10;
/* Frames the walk follows at most. */
constexpr size_t CRASH_MAX_FRAMES = 64;

struct crash_frame {
    uint32_t addr = 0;   /* in the stopped image */
    uint32_t lookup = 0; /* the link-time address looked up (a return address less one) */
    std::string place;   /* "function at file:line", a symbol, or "" */
};

struct crash_report {
    uint32_t kind = 0;
    uint32_t status = 0;
    std::string stop; /* "process exit, status 0x00020200 (...)" */
    /* The fatal record, when the crash record holds one. */
    bool fatal = false;
    bool assertion = false; /* its message is an assertion's text */
    std::string message;    /* "" when it could not be read */
    std::string file;
    uint32_t line = 0;
    bool where_known = false; /* file and line were read */
    uint32_t params[3] = {};
    uint32_t flags = 0;
    crash_frame call_site; /* the error path's saved program counter */
    std::string aux, nested, version;
    /* The exit context. */
    bool has_context = false;
    uint32_t source = 0;
    std::string thread;
    int32_t kora_id = 0;
    uint32_t host_tid = 0;
    uint32_t regs[CTX_REGS] = {};
    uint32_t sig = 0, fault_addr = 0;
    uint32_t load_addr = 0;
    bool bias_known = false;
    uint32_t bias = 0; /* runtime address - link-time address */
    std::vector<crash_frame> frames;
    std::vector<std::string> notes; /* what could not be decoded, and why */
};

crash_report crash_decode(const exit_record &r, const elf_image *elf);
/* Names every frame (and the call site): addr2line on image_path, else
 * the ELF's function symbols.  strip_prefix: see addr2line_places. */
void crash_resolve(crash_report &rep, const std::string &image_path, const elf_image *elf,
                   const std::string &strip_prefix);
std::vector<std::string> crash_report_lines(const crash_report &rep);
/* Where in the source tree the fatal error was raised ("file:line", ""
 * when the places do not say): for an assertion the caller of the
 * assertion's helper, else the fatal call itself.  The headline shows it
 * beside the file and line the fatal record keeps. */
std::string crash_source_of_call(const crash_report &rep);

/* "SIGSEGV" and the like for the host's fault signals, else "signal N". */
std::string crash_signal_name(uint32_t sig);

}  // namespace host
