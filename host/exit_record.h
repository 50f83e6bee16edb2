/*
 * The exit record an image leaves when it stops on a fatal error: read by
 * the tests, wlanhost, wlancrash and anyone debugging a stop.  Layout
 * (little-endian): u32 status word, u32 kind, u32 length n, then n bytes of
 * the crash record, then the exit context the runtime stand-in adds (see
 * kora/kora_sim.h): magic "KXC1", its length, the executable's load
 * address, the thread, its registers and a copy of the top of its stack.
 *
 * Every byte is outside input.  A record whose context is missing or does
 * not add up still parses (context empty, context_error says why); a record
 * whose head or crash-record length does not fit its bytes does not.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

constexpr uint32_t EXIT_CONTEXT_MAGIC = 0x3143584B; /* "KXC1" */
constexpr size_t EXIT_CONTEXT_HEAD = 96;
constexpr size_t EXIT_CONTEXT_NAME = 16;
/* The largest stack copy a context may carry. */
constexpr size_t EXIT_CONTEXT_STACK_MAX = 16 * 1024;

/* Registers of the context, in the record's order. */
enum exit_reg { CTX_EIP, CTX_ESP, CTX_EBP, CTX_EAX, CTX_EBX, CTX_ECX, CTX_EDX, CTX_ESI, CTX_EDI, CTX_EFLAGS, CTX_REGS };

struct exit_context {
    uint32_t load_addr = 0; /* where the executable's first byte was mapped */
    uint32_t source = 0;    /* 1 the exit call (eip, esp, ebp only), 2 a fault's signal context */
    int32_t kora_id = 0;    /* 0: a thread the stand-in did not start */
    uint32_t host_tid = 0;
    std::string thread; /* the thread's name */
    uint32_t regs[CTX_REGS] = {};
    uint32_t sig = 0; /* fault signal, 0 none */
    uint32_t fault_addr = 0;
    uint32_t stack_addr = 0; /* address of stack[0] in the stopped image */
    std::vector<uint8_t> stack;

    /* The little-endian word at an address of the stopped image's stack,
     * when the copy holds all four bytes. */
    bool stack_u32(uint32_t addr, uint32_t &v) const;
    /* Whether [addr, addr + n) lies in the copy. */
    bool in_stack(uint32_t addr, size_t n) const;
};

struct exit_record {
    uint32_t status = 0;
    uint32_t kind = 0;             /* 1 process exit, 2 fatal stop, 3 unhandled exception */
    std::vector<uint8_t> coredump; /* the crash record as the image left it */
    std::optional<exit_context> context;
    std::string context_error; /* why bytes after the crash record are no context */

    uint32_t u32(size_t off) const;
    uint8_t u8(size_t off) const { return off < coredump.size() ? coredump[off] : 0; }
    /* The terminated text at off, at most max bytes. */
    std::string text(size_t off, size_t max) const;
};

/* The context at the front of p (n bytes); nullopt with *why when it does
 * not parse. */
std::optional<exit_context> parse_exit_context(const uint8_t *p, size_t n, std::string *why);
std::optional<exit_record> parse_exit_record(const std::vector<uint8_t> &bytes);
std::optional<exit_record> read_exit_record(const std::string &path);

/* "process exit", "fatal stop", "unhandled exception" or "kind N". */
std::string exit_kind_name(uint32_t kind);

}  // namespace host
