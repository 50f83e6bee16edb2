/*
 * Diag command packets, as command owners see them: the dispatch tables
 * they register, the response payloads they allocate and commit, and the
 * error response.  Every call returns at once while the diag channel is
 * closed (diag_kvi_handle < 0), which is how this image runs.
 */
#pragma once

#include <cstdint>

#define DIAG_SUBSYS_CMD_F 0x4B     /* subsystem command */
#define DIAG_SUBSYS_CMD_VER_2_F 0x80
#define DIAGPKT_NO_SUBSYS_ID 0xFF

/* Error codes of diagpkt_err_rsp. */
#define DIAG_BAD_CMD_F 19
#define DIAG_BAD_PARM_F 20
#define DIAG_BAD_LEN_F 21

/* A handler gets (request, request length, table index, subsystem id,
 * command code) and returns a response payload of diagpkt_*alloc, or null
 * when it answered by itself or not at all. */
typedef void *(*diagpkt_cmd_fn)(void *req, uint16_t len, uint32_t table_index, uint16_t subsys_id,
                                uint16_t cmd_code);

struct diagpkt_user_table_entry_type {
    uint16_t cmd_code_lo;
    uint16_t cmd_code_hi;
    diagpkt_cmd_fn func_ptr;
};
static_assert(sizeof(diagpkt_user_table_entry_type) == 8, "command entry");

struct diagpkt_user_table_type {
    uint16_t delay_flag;  /* 1: the commands answer with a delayed response */
    uint16_t cmd_code;    /* 255: subsystem command 0x4B; 128: version 2 (0x80) */
    uint16_t subsys_id;
    uint16_t count;
    uint16_t proc_id;
    uint16_t reserved0;
    uint32_t reserved1;   /* 0xFFFFFFFF */
    const diagpkt_user_table_entry_type *user_table;
};
static_assert(sizeof(diagpkt_user_table_type) == 20, "command table");

#define DIAGPKT_TABLE_SLOTS 128
#define DIAGPKT_RX_MAX 4096

/* Method numbers and packet constants of the diag driver. */
#define DIAG_KVI_WRITE 258
#define DIAG_KVI_CONTROL 260
#define DIAG_CTRL_REG_TABLE 1
#define DIAG_PKT_TYPE_RSP 3
#define DIAG_PKT_HDR_SIZE 32
#define DIAG_PKT_MAGIC 0xDEADD00Du

/* The diag driver's handle; -1 while the channel is closed. */
extern int32_t diag_kvi_handle;

/* Keeps the table in the first free of the 128 slots and registers its
 * command ranges with the driver.  Silently dropped when all are used. */
void diagpkt_tbl_reg(const diagpkt_user_table_type *table);

/* Hands one received request to the handler of the first registered table
 * that covers it; no match, no response.  A subsystem request shorter than
 * its 4-byte header or longer than DIAGPKT_RX_MAX is dropped. */
void diagpkt_dispatch(void *req, uint32_t len);

uint8_t diagpkt_get_cmd_code(const void *req);
uint16_t diagpkt_subsys_get_id(const void *req);
uint16_t diagpkt_subsys_get_cmd_code(const void *req);

/* A response payload of length bytes whose first byte is code (null while
 * the channel is closed or no memory is left). */
void *diagpkt_alloc_code(uint8_t code, uint32_t length);
/* A payload that starts {0x4B, subsystem id, command code (16-bit LE)}. */
void *diagpkt_subsys_alloc(uint16_t subsys_id, uint16_t cmd_code, uint32_t length);
/* Sends the payload as a type-3 packet and frees it. */
void diagpkt_commit(void *rsp);
void diagpkt_free(void *rsp);
/* Answers with {code, up to 16 bytes of the request}. */
void diagpkt_err_rsp(uint8_t code, const void *req, uint16_t len);

/* ---- the complete packet service ------------------------------------------ */
/* (the driver methods, controls and packet pools are in diag_lsm.h) */

#define DIAG_PKT_TYPE_EVENT 0
#define DIAG_PKT_TYPE_DELAY_RSP 4

/* Version-2 payload {0x80, subsystem id, u16 command, u32 status 0, u16
 * delayed-response id, u16 response count 0}, at least 12 bytes.  When the
 * command's table answers with delayed responses the id comes from the
 * driver, and without one no response is made. */
void *diagpkt_subsys_alloc_v2(uint16_t subsys_id, uint16_t cmd_code, uint32_t length);
/* The delayed response for an id: same payload with response count 1. */
void *diagpkt_subsys_alloc_v2_delay(uint16_t subsys_id, uint16_t cmd_code,
                                    uint16_t delayed_rsp_id, uint32_t length);
/* A delayed-response payload whose first byte is code. */
void *diagpkt_delay_alloc_code(uint8_t code, uint32_t length);
/* Sends {u32 4, payload} and frees it. */
void diagpkt_delay_commit(void *rsp);
/* Lowers the payload's used length (never raises it). */
void diagpkt_shorten(void *rsp, uint32_t length);

void diagpkt_subsys_set_status(void *rsp, uint32_t status);
uint16_t diagpkt_subsys_get_delayed_rsp_id(const void *rsp);
void diagpkt_subsys_reset_delayed_rsp_id(void *rsp);
void diagpkt_subsys_set_rsp_cnt(void *rsp, uint16_t count);
void diagpkt_set_cmd_code(void *rsp, uint8_t code);
/* A delayed-response id from the driver (control 8): 1 when exactly two
 * bytes came back. */
uint32_t diagpkt_get_delayed_rsp_id(uint16_t *id);

/* Forgets the table (matched on code, subsystem and first range), telling
 * the driver. */
void diagpkt_tbl_dereg(const diagpkt_user_table_type *table);
/* The first registered table of that subsystem with a range holding the
 * command (any table code), or null. */
const diagpkt_user_table_type *diagpkt_tbl_find(uint16_t subsys_id, uint16_t cmd_code);
/* Registered tables now. */
uint32_t diagpkt_tbl_count(void);
