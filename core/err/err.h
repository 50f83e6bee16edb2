/*
 * Error-fatal entry of the protection domain.
 *
 * Every unrecoverable condition ends in err_fatal_record(): it fills the
 * crash record (coredump) shared with the root domain's error driver and
 * exits the protection domain.  Call sites pass a constant 10-byte
 * descriptor {line, message, source file}; the message is never formatted.
 */
#pragma once

#include <cstdint>
#include "core/fw_src.h"

#pragma pack(push, 2)
struct err_fatal_desc {
    uint16_t line;
    const char *msg;
    const char *file;
};
#pragma pack(pop)
static_assert(sizeof(err_fatal_desc) == 10, "fatal descriptor is 10 bytes");
static_assert(alignof(err_fatal_desc) == 2, "fatal descriptor has 2-byte alignment");

[[noreturn]] void err_fatal(const err_fatal_desc *desc);
[[noreturn]] void err_fatal_record1(const err_fatal_desc *desc, uint32_t p1);
[[noreturn]] void err_fatal_record2(const err_fatal_desc *desc, uint32_t p1, uint32_t p2);
[[noreturn]] void err_fatal_record(const err_fatal_desc *desc, uint32_t p1, uint32_t p2, uint32_t p3);
[[noreturn]] void err_fatal_aux_msg(const err_fatal_desc *desc, const char *text, uint32_t length);
void err_coredump_init(void);

/* The assertion stop of the code below the platform: it runs the hooks the
 * platform's assertion path registers (its crash-dump takers, on the failing
 * thread), then stops with the descriptor {line, text, file}.  With no hooks
 * registered it stops at once. */
void err_assert_hooks_register(void (*run)(void));
[[noreturn]] void err_assert_fail(const char *expression_text, const char *file, uint32_t line);

/* ERR_FATAL("text", p1, p2, p3): stop with a descriptor of this call site.
 * Where the system fixes the line of a stop, ERR_FATAL_AT gives it; where
 * it fixes the source name as well, ERR_FATAL_SRC_AT. */
#define ERR_FATAL_SRC_AT(src, line, msg, p1, p2, p3)                                                                   \
    do {                                                                                                               \
        static_assert((line) >= 0 && (line) <= 0xFFFF, "a record line is 16 bits");                                    \
        static const err_fatal_desc err_desc_ = {(uint16_t)(line), msg, src};                                          \
        err_fatal_record(&err_desc_, (uint32_t)(p1), (uint32_t)(p2), (uint32_t)(p3));                                  \
    } while (0)
#define ERR_FATAL_AT(line, msg, p1, p2, p3) ERR_FATAL_SRC_AT(FW_SRC_NAME, line, msg, p1, p2, p3)
#define ERR_FATAL(msg, p1, p2, p3) ERR_FATAL_SRC_AT(FW_SRC_NAME, __LINE__, msg, p1, p2, p3)

/* ERR_ASSERT_SRC_AT(expr, src, line): an assertion whose record carries the
 * source name src and that line, with the text "Assertion <expr> failed". */
#define ERR_ASSERT_SRC_AT(expr, src, line)                                                                             \
    do {                                                                                                               \
        static_assert((line) >= 0 && (line) <= 0xFFFF, "a record line is 16 bits");                                    \
        if (__builtin_expect(!(expr), 0))                                                                              \
            err_assert_fail("Assertion " #expr " failed", src, (uint32_t)(line));                                      \
    } while (0)
