/*
 * Live dump: named register ranges and memory objects collected into one
 * file, "livedump.bin", that the firmware service streams to the host.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"

#define LIVEDUMP_MAX_ENTRIES 32u
#define LIVEDUMP_HDR_BYTES 16u
#define LIVEDUMP_OBJ_HDR_BYTES 276u       /* magic, version, variant, header */
#define LIVEDUMP_OBJ_MAGIC 0x10142022u
#define LIVEDUMP_SEG_TAG 0xDEADu
#define LIVEDUMP_WINDOW_BASE WLSX_BASE_ADDR
#define LIVEDUMP_WINDOW_SIZE 0x1100000u
#define LIVEDUMP_PDEV_OBJ5_BYTES 1856u
#define LIVEDUMP_PDEV_OBJ1_BYTES 3808u
#define LIVEDUMP_FILE_NAME "livedump.bin"

enum { LIVEDUMP_MODE_IDLE = 0, LIVEDUMP_MODE_PLAIN = 1, LIVEDUMP_MODE_OBJECT = 2 };

struct livedump_ent {
    uint32_t addr;     /* chip address (registers) or address (segments) */
    uint32_t len;      /* word count (registers) or bytes (segments) */
    uint32_t tag;
    uint32_t via_hwio; /* segment inside the radio window */
};

struct livedump_list {
    livedump_ent ent[LIVEDUMP_MAX_ENTRIES];
    uint32_t n;
    uint32_t active;
    uint32_t cursor;
    int32_t off;       /* -1 while the entry's header is still to be written */
    uint32_t emitted;
    uint32_t start_ms;
    uint32_t total;
    uint16_t seq;
};

struct livedump_state {
    uint8_t mode;
    uint8_t pdev_idx;
    livedump_list regs;
    livedump_list segs;
};

/* A debug command from the WAL: pdev index, n argument words; the
 * sub-command is the low byte of word 1. */
void livedump_cmd(uint32_t pdev_idx, uint32_t n, const uint32_t *words);
/* Starts streaming what the lists hold; the status of wlfw_file_save, or
 * -1 when there is nothing new to send. */
int livedump_start(void);
/* The file reader: 1 more data follows, 0 complete. */
uint32_t livedump_read(uint8_t *buf, uint32_t *out_len, uint32_t cap);

livedump_state *livedump_state_get(void);
void livedump_reset(void);
