/*
 * The protection domain's crash record, `coredump`.
 *
 * One static instance lives in the image's data.  Its address and the
 * address of its error section `coredump.err` are handed to the root
 * domain's error driver when the image opens "/dev/err_kvi_pd"; the driver
 * and post-mortem tools read it after the image stops.  The layout is
 * therefore a format shared with the root domain: every offset below is
 * fixed and checked at compile time.  Fields named rsvd are written by
 * nothing in the image.
 *
 * Writers: err_coredump_init (header, identification strings, error lock),
 * the error-fatal path (coredump.err, nested marker), the error client
 * (callback table, progress, exception time, driver buffers).
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/err/err.h"
#include "kora/kora.h"

/* An error callback: runs once when the protection domain fails. */
typedef void (*err_cb_fn)(uint32_t arg);

#define ERR_CB_TABLE_SIZE 30
#define ERR_REG_COUNT 33 /* R0..R31, then the program counter */
#define ERR_REG_SP 29
#define ERR_REG_FP 30
#define ERR_REG_LR 31
#define ERR_REG_PC 32
#define ERR_AUX_MSG_SIZE 512
#define ERR_ID_STRING_SIZE 128
#define ERR_NESTED_TEXT_SIZE 57

/* coredump.err.flags */
#define ERR_FLAGS_RECORDED 0x0Bu     /* fatal record without text */
#define ERR_FLAGS_AUX_COPYING 0x07u  /* aux_msg is being written */
#define ERR_FLAGS_AUX_DONE 0x08u     /* aux_msg complete (0x0F with the above) */
#define ERR_FLAGS_ISLAND_NESTED 0x100000u

/* coredump.progress */
#define ERR_PROGRESS_TYPE0 0x10u
#define ERR_PROGRESS_TYPE1 0x40u
#define ERR_PROGRESS_TYPE2 0x800u
#define ERR_PROGRESS_TYPE3 0x20000u
#define ERR_PROGRESS_TYPE4 0x40000u
#define ERR_PROGRESS_NESTED_TIME 0x80000u
#define ERR_PROGRESS_NESTED_SEEN 0x100000u

/* One row of the error-callback table. */
struct err_cb_entry {
    uint8_t caller_flag;
    uint8_t rsvd0[3];
    err_cb_fn cb;                   /* 0: free row */
    uint8_t type;                   /* 0..4 */
    uint8_t version;                /* always 2 */
    uint8_t rsvd1[6];
    alignas(8) uint64_t start_tick; /* 0: not yet run */
};
static_assert(offsetof(err_cb_entry, cb) == 4);
static_assert(offsetof(err_cb_entry, type) == 8);
static_assert(offsetof(err_cb_entry, version) == 9);
static_assert(offsetof(err_cb_entry, start_tick) == 16);
static_assert(sizeof(err_cb_entry) == 24);

/* coredump.err: why and where the image stopped. */
struct coredump_err_type {
    uint32_t param1;
    uint32_t param2;
    uint32_t param3;
    const err_fatal_desc *desc;
    uint32_t regs[ERR_REG_COUNT];
    uint8_t rsvd0[120];
    uint32_t flags;
    kora_mutex_t lock;              /* the error lock: taken once, never released */
    char aux_msg[ERR_AUX_MSG_SIZE];
    uint32_t lock_ready;            /* 1 once the error lock is initialised */
    uint8_t in_progress;            /* 1 from the first fatal entry on */
    uint8_t rsvd1[3];
};
static_assert(offsetof(coredump_err_type, param1) == 0x000);
static_assert(offsetof(coredump_err_type, param2) == 0x004);
static_assert(offsetof(coredump_err_type, param3) == 0x008);
static_assert(offsetof(coredump_err_type, desc) == 0x00C);
static_assert(offsetof(coredump_err_type, regs) == 0x010);
static_assert(offsetof(coredump_err_type, regs) + 4 * ERR_REG_PC == 0x090);
static_assert(offsetof(coredump_err_type, rsvd0) == 0x094);
static_assert(offsetof(coredump_err_type, flags) == 0x10C);
static_assert(offsetof(coredump_err_type, lock) == 0x110);
static_assert(offsetof(coredump_err_type, aux_msg) == 0x120);
static_assert(offsetof(coredump_err_type, lock_ready) == 0x320);
static_assert(offsetof(coredump_err_type, in_progress) == 0x324);
static_assert(sizeof(coredump_err_type) == 0x328);

struct coredump_type {
    uint32_t hdr_000;               /* 2 */
    uint8_t hdr_004;                /* 2 */
    uint8_t rsvd0[3];
    uint32_t hdr_008;               /* 2 */
    uint8_t rsvd1[0x108 - 0x00C];
    uint8_t hdr_108;                /* 4 */
    uint8_t rsvd2[3];
    uint32_t hdr_10c;               /* 1 */
    uint8_t rsvd3[0x118 - 0x110];
    uint32_t hdr_118;               /* 7 */
    uint8_t rsvd4[0x128 - 0x11C];
    alignas(8) uint64_t exception_time;
    alignas(8) uint64_t nested_time;
    uint8_t rsvd5[0x578 - 0x138];
    char nested_text[ERR_NESTED_TEXT_SIZE];
    uint8_t rsvd6[0x778 - 0x5B1];
    err_cb_entry cb_table[ERR_CB_TABLE_SIZE];
    err_cb_fn cb_running;           /* callback running now, 0 when none */
    uint8_t rsvd7[4];
    uint32_t progress;
    uint32_t cb_arg;                /* argument of types 1..4: the driver's */
    uint8_t rsvd8[0xA70 - 0xA58];
    char image_version[ERR_ID_STRING_SIZE];
    char image_variant[ERR_ID_STRING_SIZE];
    char oem_image_version[ERR_ID_STRING_SIZE];
    char build_uuid[ERR_ID_STRING_SIZE];
    void *drv_buf1;                 /* 1024-byte buffer of the error driver */
    void *drv_buf2;                 /* second buffer of the error driver */
    coredump_err_type err;
};
static_assert(offsetof(coredump_type, hdr_000) == 0x000);
static_assert(offsetof(coredump_type, hdr_004) == 0x004);
static_assert(offsetof(coredump_type, hdr_008) == 0x008);
static_assert(offsetof(coredump_type, hdr_108) == 0x108);
static_assert(offsetof(coredump_type, hdr_10c) == 0x10C);
static_assert(offsetof(coredump_type, hdr_118) == 0x118);
static_assert(offsetof(coredump_type, exception_time) == 0x128);
static_assert(offsetof(coredump_type, nested_time) == 0x130);
static_assert(offsetof(coredump_type, nested_text) == 0x578);
static_assert(offsetof(coredump_type, cb_table) == 0x778);
static_assert(offsetof(coredump_type, cb_running) == 0xA48);
static_assert(offsetof(coredump_type, progress) == 0xA50);
static_assert(offsetof(coredump_type, cb_arg) == 0xA54);
static_assert(offsetof(coredump_type, image_version) == 0xA70);
static_assert(offsetof(coredump_type, image_variant) == 0xAF0);
static_assert(offsetof(coredump_type, oem_image_version) == 0xB70);
static_assert(offsetof(coredump_type, build_uuid) == 0xBF0);
static_assert(offsetof(coredump_type, drv_buf1) == 0xC70);
static_assert(offsetof(coredump_type, drv_buf2) == 0xC74);
static_assert(offsetof(coredump_type, err) == 0xC78);
static_assert(sizeof(coredump_type) == 0xFA0);

extern coredump_type coredump;
/* The register save area: coredump.err + 0x010. */
extern uint32_t *err_reg_save_area;

/* Cleans the 32-byte cache line holding p, so the root domain sees it. */
void err_clean_line(const void *p);
/* In the nested entry: progress bits, nested time, fatal stop.
 * Also the stop of a start-up step that cannot go on and must not record. */
[[noreturn]] void err_nested_stop(void);
