/*
 * Diag F3 messages, as call sites see them: a constant descriptor per call
 * site and a send call, the message masks the host sets per subsystem id,
 * and the F3 trace ring that keeps a compact copy of messages for a crash
 * dump.  Every send returns at once while the diag channel is closed, which
 * is how this image runs.
 */
#pragma once

#include <cstdint>

/* The call-site descriptor.  When the low two bits of fmt are zero it points
 * to "file:format"; otherwise fmt is itself a 32-bit hash of the format and
 * the message goes out terse (the host expands the hash).  String constants
 * of the image itself count as text at any alignment, so terse hashes are
 * values outside the image's address range. */
struct msg_const {
    uint16_t line;
    uint16_t ss_id;
    uint32_t ss_mask;   /* 0x1 low, 0x2 medium, 0x4 high, 0x8 error, 0x10 fatal */
    const char *fmt;
};
static_assert(sizeof(msg_const) == 12, "msg_const is three words on the target");

/* Descriptor of a message formatted on the target (diag_msg_send_var). */
struct msg_const_var {
    uint16_t line;
    uint16_t ss_id;
    uint32_t ss_mask;
    const char *fmt;
    const char *fname;  /* source path; the part after the last ':' or '\\' is sent */
};

#define MSG_SSID_WLAN 4500
#define MSG_LEGACY_LOW 0x1
#define MSG_LEGACY_MED 0x2
#define MSG_LEGACY_HIGH 0x4
#define MSG_LEGACY_FATAL 0x10

/* Diag codes of the two record forms. */
#define DIAG_EXT_MSG_F 0x79
#define DIAG_EXT_MSG_TERSE_F 0x92

/* At most this many bytes of a format go into an ext record. */
#define MSG_FMT_MAX 512
/* Rows of the mask table, and the size of the driver's mask image. */
#define MSG_MASK_TBL_CNT 25
#define MSG_MASK_IMAGE_SIZE 2472

/* One row of the mask table: a range of subsystem ids and, per id, one u32
 * of enabled level bits per stream. */
struct msg_mask_tbl_type {
    int16_t ssid_first;
    int16_t ssid_last;
    const uint32_t *bt_mask;       /* build-time masks (all levels) */
    uint32_t *rt_mask;             /* run-time masks, stream 1 */
    uint32_t *rt_mask_s2;          /* run-time masks, stream 2 */
    uint32_t *rt_mask_copy;        /* further copies of the two pointers */
    uint32_t *rt_mask_s2_copy;
};
extern msg_mask_tbl_type msg_mask_tbl[MSG_MASK_TBL_CNT];

/* Bit 0: some run-time mask of stream 1 is non-zero; bit 1: of stream 2.
 * Bit 0 alone decides whether a send looks further. */
extern uint32_t msg_any_enabled;
/* Messages lost to a full diag buffer since the last one that went out
 * (reported in byte 3 of the next record, at most 255), and all losses. */
extern uint32_t msg_drop_count;
extern uint32_t msg_drop_total;
extern uint32_t bzt_v4_drop_count_f3;
/* The driver's mask image, allocated by diag_lsm_msg_init. */
extern uint8_t *msg_mask_image;

/* When set, records carry timestamp type 2 and the low 10 bits of the first
 * timestamp word become the hook's value. */
typedef uint32_t (*diag_ts_hook_type)(void);
extern diag_ts_hook_type diag_ts_hook;

void diag_msg_send0(const msg_const *desc);
void diag_msg_send1(const msg_const *desc, uint32_t a1);
void diag_msg_send2(const msg_const *desc, uint32_t a1, uint32_t a2);
void diag_msg_send3(const msg_const *desc, uint32_t a1, uint32_t a2, uint32_t a3);
void diag_msg_send_n(const msg_const *desc, uint32_t count, ...);
/* printf-style: the arguments follow the format's conversions. */
void diag_msg_send_var(const msg_const_var *desc, ...);
/* Reserves a record for count arguments and fills its header (the caller
 * has tested the mask); *length gets the record's length.  Null when the
 * channel is closed or the buffer is full (then counted as a drop). */
uint8_t *diag_msg_alloc(const msg_const *desc, uint32_t count, uint32_t *length, uint32_t terse);
/* 1 when stream 1's run-time mask of ss_id has any of the level bits. */
uint32_t diag_msg_enabled(uint16_t ss_id, uint32_t ss_mask);

/* The mask image's allocation, the mask refresh from the driver (control 7;
 * a wrong image keeps the old masks) and the summary are declared with the
 * diag client (diag_lsm.h). */

/* ---- F3 trace ------------------------------------------------------------ */

#define F3_TRACE_MAGIC 0xA55A6BB6u
#define F3_TRACE_NAME "ORBIS"
#define F3_TRACE_NAME_LEN 40
#define F3_TRACE_MAX_ARGS 9
/* Control bits and detail bits. */
#define F3_TRACE_CTRL_ENABLE 0x01
#define F3_TRACE_CTRL_SENT_ONLY 0x08
#define F3_TRACE_DETAIL_ARGS 0x01
#define F3_TRACE_DETAIL_NO_TS 0x02

struct f3_trace_type {
    char name[F3_TRACE_NAME_LEN];
    uint8_t *buf;
    uint32_t size;
    uint32_t write_off;   /* advanced by compare-and-swap */
    uint32_t wrapped;
    uint8_t control;
    uint8_t detail;
};
extern f3_trace_type f3_trace;

/* f3_trace_init(buffer, size) (in diag_lsm.h) returns 1 on success; a null
 * buffer or zero size is refused ("Invalid buffer provided"). */
void f3_trace_deinit(void);
void f3_trace_set_control(uint8_t control);
void f3_trace_set_detail(uint8_t detail);
/* type 0 ext, 2 terse; sent says whether the record reached the diag
 * buffer. */
void f3_trace_write(const msg_const *desc, const uint32_t *args, uint32_t count, uint32_t sent,
                    uint32_t type);
