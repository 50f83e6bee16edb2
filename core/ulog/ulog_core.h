/*
 * ULog core: named in-memory binary logs.  A log is reached through its
 * handle, which is the address of its record.
 */
#pragma once

#include <cstdint>

typedef void *ULogHandle;
typedef int32_t ULogResult;

#define ULOG_ERR_NAME_LEN 24   /* name field: up to 23 characters and a zero */
#define ULOG_ERR_NOT_FOUND 2

/* Copies the log's 24-byte name field to name; ULOG_ERR_NOT_FOUND when
 * the handle is no log. */
ULogResult ULogCore_NameGet(ULogHandle h, char *name);

/* ---- logs, writers and readers ---- */
struct CoreMutex;

enum {
    ULOG_ERR_NAME = 1, ULOG_ERR_BAD_ARG = 2, ULOG_ERR_ALREADY_REGISTERED = 3,
    ULOG_ERR_ALREADY_EXISTS = 4, ULOG_ERR_NOT_FOUND_LOG = 5, ULOG_ERR_BAD_HANDLE = 9,
    ULOG_ERR_MALLOC = 10, ULOG_ERR_CTL_MALLOC = 11, ULOG_ERR_OUT_TOO_SMALL = 12,
    ULOG_ERR_LOCK = 14, ULOG_ERR_OVERRUN = 15, ULOG_ERR_NOT_SUPPORTED = 16,
};

/* Creation flags. */
#define ULOG_ALLOC_NOW 0x1u
#define ULOG_FLAG_LOCAL 0x4u
#define ULOG_FLAG_ALT 0x200u
#define ULOG_FLAG_NORMAL 0x10000u
#define ULOG_FLAG_DIAGBUF 0x20000u
/* Lock kinds. */
#define ULOG_LOCK_NONE 0u
#define ULOG_LOCK_OS 1u
#define ULOG_LOCK_INT 3u

#define ULOG_MIN_BUF 64u
#define ULOG_MAX_RECORD 16160u
#define ULOG_MAX_PRINTF_ARGS 10u
#define ULOG_STATIC_SLOT 56u
#define ULOG_STATIC_MAX_SLOTS 1170u

/* Record types. */
enum { ULOG_REC_RAW = 0, ULOG_REC_PRINTF = 1, ULOG_REC_BYTES = 2, ULOG_REC_STRING = 3,
       ULOG_REC_WORDS = 4, ULOG_REC_VECTOR = 5, ULOG_REC_ARRAY = 6, ULOG_REC_MULTIPART = 7,
       ULOG_REC_DUMP8 = 13, ULOG_REC_DUMP16 = 14, ULOG_REC_DUMP32 = 15 };

/* Reader flags of the read header. */
#define ULOG_RD_CAUGHT_UP 0x1u
#define ULOG_RD_WRITE_REFUSED 0x2u
#define ULOG_RD_TOO_BIG 0x4u
#define ULOG_RD_RESET 0x8u

typedef uint64_t (*ulog_timestamp_fn)(void);
struct ulog_log;
typedef int32_t (*ulog_output_fn)(ulog_log *log, uint32_t len, const void *hdr, uint32_t hdr_len,
                                  const void *payload, uint32_t payload_len);
typedef int32_t (*ulog_call_fn)(uint32_t arg);

struct ulog_write_ctl {
    uint32_t write;
    uint32_t oldest;
};
struct ulog_read_ctl {
    uint32_t read;
    uint32_t spare;
    uint16_t flags;
};

struct ulog_log {
    ulog_log *next;
    char name[ULOG_ERR_NAME_LEN];
    ulog_log *self;
    uint32_t state;
    uint32_t lock_kind;
    CoreMutex *lock;
    uint8_t *buf;
    uint32_t buf_size;
    uint32_t buf_mask;
    uint8_t mem_kind;
    ulog_write_ctl *write_ctl;
    ulog_read_ctl *read_ctl;
    uint8_t reset_count;
    uint32_t in_progress_start;
    uint32_t in_progress_len;
    uint32_t flags;
    uint8_t attributes;
    uint8_t status2;
    ulog_timestamp_fn timestamp_fn;
    uint8_t timestamp_mode;
    uint8_t output_mode;
    ulog_output_fn output_handler;
    uint32_t static_slots;
    uint8_t buffering;
    uint16_t buffer_threshold_pct;
    uint16_t buffer_low_pct;
    uint32_t buffer_threshold;
    uint8_t drain_flag;
    void (*buffer_notify)(ulog_log *log);
    uint16_t setting_hi;
    uint16_t setting_lo;
    uint32_t fifth_of_size;
    uint32_t create_seq;
    uint32_t user_word;
    uint8_t owns_buf;   /* the ring came from the heap (not ulog_set_memory) */
    uint8_t mp_open;    /* a multipart message is being written */
    uint32_t mp_start;  /* its type-7 record's index */
};

#define ULOG_STATE_CREATED 0x1u
#define ULOG_STATE_ENABLED 0x2u
#define ULOG_STATE_BUF 0x4u
#define ULOG_STATE_ALLOC_FAILED 0x8u
#define ULOG_STATE_OVERRUN_REPORTED 0x80u
#define ULOG_ATTR_WRITABLE 0x2u
#define ULOG_TS_NONE 2u
#define ULOG_OUT_RAM 0u
#define ULOG_OUT_HANDLER 2u

extern ulog_log *ulog_list;

ULogResult ulog_create(ULogHandle *h, const char *name, uint32_t size, uint32_t flags, uint32_t lock_kind);
/* The core services' creation call: a log of size bytes with the memory
 * configuration flags (ULOG_FLAG_*, ULOG_ALLOC_NOW) and lock kind, as
 * ulog_create; 0 on success. */
ULogResult ULogCore_LogCreate(ULogHandle *h, const char *name, uint32_t size, uint32_t mem_config, uint32_t lock_kind);
ULogResult ulog_static_create(ULogHandle *h, const char *name, uint32_t slots, uint32_t flags,
                              uint32_t lock_kind);
ULogResult ulog_static_write(ULogHandle h, uint32_t slot, uint32_t count, const char *format, ...);
ULogResult ulog_enable(ULogHandle h);
ULogResult ulog_disable(ULogHandle h);
ULogResult ulog_resize(ULogHandle h, uint32_t size);
ULogResult ulog_set_lock_kind(ULogHandle h, uint32_t kind);
ULogHandle ulog_find(const char *name);
uint32_t ulog_is_enabled(ULogHandle h);
/* The log record of a handle, or null when the handle is no log. */
ulog_log *ulog_from_handle(ULogHandle h);
ULogResult ulog_read(ULogHandle h, uint32_t size, uint8_t *out, uint32_t *used, uint32_t mode);
ULogResult ulog_set_timestamp_fn(ULogHandle h, ulog_timestamp_fn fn);
ULogResult ulog_set_output_handler(ULogHandle h, ulog_output_fn fn);
ULogResult ulog_set_output_ram(ULogHandle h);
ULogResult ulog_set_buffering(ULogHandle h, uint32_t on);
ULogResult ulog_set_buffer_thresholds(ULogHandle h, uint32_t high_pct, uint32_t low_pct);
ULogResult ulog_set_transport_all(uint32_t mode, uint32_t arg);
ULogResult ulog_list_names(uint32_t start, uint32_t *count, char *names, uint32_t cap, uint32_t *size);
ULogResult ulog_register_output(uint32_t id, ulog_call_fn fn);
ULogResult ulog_call_output(uint32_t id, uint32_t arg);
int32_t ulog_set_memory(ULogHandle h, uint32_t kind, void *mem, uint32_t size);
int32_t ulog_query(ULogHandle h, uint32_t item, uint32_t *out);
void ulog_set_user_word(ULogHandle h, uint32_t value);
uint32_t ulog_get_user_word(ULogHandle h);
uint32_t ulog_name_invalid(const char *name);
/* Resets the log's reader to the oldest record. */
void ulog_reader_reset(ULogHandle h);

/* Writers: 0 written, -1 refused (disabled, too big, no ring), 9 bad handle. */
ULogResult ulog_write_raw(ULogHandle h, const void *data, uint32_t count);
ULogResult ulog_printf(ULogHandle h, uint32_t nargs, const char *format, ...);
ULogResult ulog_printf_words(ULogHandle h, const char *format, const uint32_t *args, uint32_t nargs);
ULogResult ulog_write_bytes(ULogHandle h, const void *data, uint32_t count);
ULogResult ulog_write_string(ULogHandle h, const char *s);
ULogResult ulog_write_words(ULogHandle h, const uint32_t *words, uint32_t count);
ULogResult ulog_write_vector(ULogHandle h, uint32_t kind, const uint32_t *words, uint32_t count);
ULogResult ulog_write_array(ULogHandle h, uint32_t tag, uint32_t elem_size, uint32_t count,
                            const void *elems);
ULogResult ulog_multipart_begin(ULogHandle h);
ULogResult ulog_multipart_end(ULogHandle h);
