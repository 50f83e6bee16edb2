/*
 * Crash injection: a host tool (through a diag command) or the device
 * configuration asks the protection domain to crash in a chosen way after
 * a chosen delay, so that the whole crash handling can be exercised.
 */
#pragma once

#include <cstdint>

#define EIC_DIAG_SUBSYS_ID 37
#define EIC_DIAG_PROC_ID 3
#define EIC_DIAG_IMAGE_PREFIX 3
#define EIC_REQ_HDR_LEN 4    /* 0x4B, subsystem id, command code (LE) */
#define EIC_DEFAULT_DELAY 1  /* seconds, when the request names none */
#define EIC_MIN_STARTUP_DELAY 60

enum eic_crash_type {
    EIC_CRASH_ERR_FATAL = 0,
    EIC_CRASH_DOG_BITE = 1,
    EIC_CRASH_NULL_ACCESS = 2,
    EIC_CRASH_DIV0 = 3,
    EIC_CRASH_AUX_MSG = 4,
    EIC_CRASH_DOG_NMI = 5,
    EIC_CRASH_DOG_MT_NMI = 6,
    EIC_CRASH_DOG_BARK = 7,
    EIC_CRASH_DOG_MT_BITE = 8,
};

/* The one crash request of the domain. */
struct eic_crash_request {
    uint8_t type;
    uint8_t delay;    /* seconds */
    uint8_t armed;    /* 1 when the request must crash */
    uint8_t pending;  /* 1 from acceptance until the request has run */
};
static_assert(sizeof(eic_crash_request) == 4, "crash request is four bytes");

extern eic_crash_request eic_crash_req;
/* Always 0: the null pointer and the zero divisor of the provoked faults. */
extern volatile uint32_t eic_zero_word;

void eic_init(void);
/* The diag command handler; answers by itself and returns no payload. */
void *eic_diag_handler(void *req, uint16_t len, uint32_t table_index, uint16_t subsys_id,
                       uint16_t cmd_code);
/* The crash performer: the timer's callback, or the handler's for delay 0. */
void eic_crash_now(eic_crash_request *req);
/* 1 for the types a request may ask for (0, 2, 3, 4), else 0. */
int eic_type_valid(uint32_t type);
