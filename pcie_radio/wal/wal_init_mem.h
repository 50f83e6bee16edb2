/*
 * The WAL's first memory of a WLAN start in the PCIe-radio image (source
 * wal_init_mem): wal_alloc_mem hands out the soc arena's memory (arena 3);
 * WLAN main init takes the WAL's three small globals from it (a 12-byte
 * and a 4-byte one, the second pointing to a 12-byte record), sets the
 * WAL constant that follows them to 1640, and lays the channel change's
 * hardware context with its defaults.
 *
 * Each WLAN start takes them afresh (the arena may have been laid anew
 * since the last).  Runs on the platform thread before any WLAN thread
 * exists; nothing here is locked.
 */
#pragma once

#include <cstdint>

#define WAL_INIT_CONST 1640u

struct wal_main_globals {
    uint8_t *a;        /* 12 bytes */
    uint8_t **b;       /* 4 bytes, pointing to rec */
    uint8_t *rec;      /* 12 bytes */
    uint32_t constant; /* WAL_INIT_CONST */
};
extern wal_main_globals wal_globals;

/* The hardware channel change's context: no change in progress, none made,
 * no frequency yet. */
struct wal_chan_change_hw_ctx {
    uint16_t in_progress;
    uint16_t changes;
    uint16_t last_freq;
    uint16_t spare;
};

/* bytes from the soc arena (arena 3); a request the arena cannot serve stops
 * the image there. */
void *wal_alloc_mem(uint32_t bytes);
/* Takes the globals and lays their values. */
void wal_main_globals_init(void);
/* Takes the context and lays its defaults; returns it. */
wal_chan_change_hw_ctx *wal_channel_change_hw_init(void);
wal_chan_change_hw_ctx *wal_channel_change_hw_ctx_get(void);
