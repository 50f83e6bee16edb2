/*
 * The register command engine of the PCIe-radio image (source
 * rri_prefetch): the platform owns the radio chip's engine and one command
 * buffer that the WLAN threads fill between plat_reg_dump_begin and
 * plat_reg_dump_end; plat_reg_dump_end runs it, waits for the engine and
 * applies the post-processing rows to the values it read.  The lock taken
 * by plat_reg_dump_begin is held until plat_reg_dump_unlock, so sections
 * never interleave.
 *
 * The callers are the image's own: a section that would run past the
 * command buffer, a post-processing row past its list or outside the
 * result buffer, and a shift of 32 or more stop the image.
 */
#pragma once

#include <cstdint>

#include "kora/kora.h"

#define PLAT_RRI_CMD_BYTES 98304u
#define PLAT_RRI_RES_BYTES 49152u
#define PLAT_RRI_POST_ROWS 64u
#define PLAT_RRI_REGS 39u
#define PLAT_RRI_MARKER_REG 0x00B6011Cu

struct plat_rri_post {
    uint32_t offset; /* bytes into the result buffer */
    uint32_t mask;
    int32_t shift; /* right; left when negative */
};
static_assert(sizeof(plat_rri_post) == 12, "post-processing row of 12 bytes");

struct plat_rri_state_t {
    uint32_t *cmd;
    uint32_t *cmd_end;
    uint32_t *res;
    uint32_t *res_end;
    uint32_t *wp;
    uint32_t words;
    plat_rri_post post[PLAT_RRI_POST_ROWS];
    uint32_t post_count;
    kora_mutex_t lock;
    uint8_t owner;
    uint8_t req_owner;
    uint32_t *snapshot; /* 156 bytes: the 39 engine registers */
    uint32_t snapshot_taken;
    uint32_t reg[PLAT_RRI_REGS];
    uint32_t result_offset; /* the close's result write offset */
};
extern plat_rri_state_t plat_rri_state;

/* The engine's owner hook of the WAL: reprograms the engine for a new
 * owner.  Null: plat_rri_setup does. */
extern void (*plat_rri_owner_hook)(uint8_t owner);

void plat_rri_init(void);
void plat_rri_setup(void);
void plat_reg_dump_begin(void);
/* Appends one command pair at the write pointer. */
void plat_reg_dump_write(uint32_t w0, uint32_t w1);
/* Appends a masked write {0x1 << 28 OR address, value AND mask, NOT mask}:
 * the engine changes only the bits of mask. */
void plat_reg_dump_masked_write(uint32_t address, uint32_t value, uint32_t mask);
void plat_reg_dump_record(uint32_t offset, uint32_t mask, int32_t shift);
void plat_reg_dump_end(void);
void plat_reg_dump_unlock(void);
/* 0 done, 1 timed out, 2 an engine error (status and current address in
 * out_status[0..1] when given). */
uint32_t plat_rri_run(uint32_t *cmd, uint32_t *res, uint32_t cmd_words, uint32_t res_words, uint32_t cfg,
                      uint32_t *out_status);
void plat_rri_program(uint32_t *cmd, uint32_t *res, uint32_t cmd_words, uint32_t res_words);
void plat_rri_error_dump(uint32_t *snapshot);

/* A register-dump request of the platform reaches the WLAN thread that
 * serves it (plat_rri_req_blk) as signal 60 through the request callback
 * that thread's body installs; a request before then waits in the pending
 * word, and the body raises it once installed.  Signal 60's row counts the
 * requests served. */
#define PLAT_RRI_REQ_SIGNAL 60u
extern void (*plat_rri_request_cb)(void);
extern uint32_t plat_rri_request_pending;
extern void *plat_rri_req_blk;
uint32_t plat_rri_requests_served(void);
void plat_rri_request(void);
uint32_t plat_rri_request_hdlr(void *arg);
/* Forgets the callback, the pending request and the serving thread. */
void plat_rri_request_reset(void);
