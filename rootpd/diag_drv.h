/*
 * Stand-in of the root domain's diag driver "/dev/diag", and what tests see
 * of it.
 *
 * The image's diag client writes packets (258) and sends controls (260) on
 * the handle.  The real driver carries them to the host's diag tool; this
 * one keeps every packet written and every command-table registration, so
 * tests can read the bytes the host tool would get.
 *
 * It also plays the rest of the channel: it maps a shared 32768-byte diag
 * buffer (264) whose control block it fills, sets up the event structures
 * (268), answers the diag id (270), hands out host requests (257) and
 * notification bits (261) that tests post, and drains committed records of
 * the ring (265) into a list tests read.  Tests arm the answer of each
 * control code and failures of single methods.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "rootpd/rootpd.h"

extern const rootpd_driver rootpd_diag;

enum : uint32_t {
    ROOTPD_DIAG_READ = 257,    /* buffer, capacity -> request length */
    ROOTPD_DIAG_WRITE = 258,   /* buffer, length -> bytes accepted */
    ROOTPD_DIAG_CONTROL = 260, /* code, input, input length, output, capacity, out length -> 1 */
    ROOTPD_DIAG_WAIT = 261,    /* -> notification bits (blocks until some are posted) */
    ROOTPD_DIAG_REQ_DONE = 262,
    ROOTPD_DIAG_STOP_RX = 263, /* posts bit 4 */
    ROOTPD_DIAG_MAP = 264,     /* out pointer, size, process id -> 0 */
    ROOTPD_DIAG_DRAIN = 265,
    ROOTPD_DIAG_STRESS_DONE = 267, /* posts bit 6 */
    ROOTPD_DIAG_EVENTS = 268,  /* shared buffer, size, process id -> 0 */
    ROOTPD_DIAG_ID = 270,      /* path, 0, out id byte, 1 -> 1 */
    ROOTPD_DIAG_FLUSH = 271,
};

/* Size of the shared mapping and where its data area starts. */
constexpr uint32_t ROOTPD_DIAG_BUF_SIZE = 32768;
constexpr uint32_t ROOTPD_DIAG_DATA_OFFSET = 128;
/* Drain threshold the driver sets at mapping. */
constexpr uint32_t ROOTPD_DIAG_THRESHOLD = 8192;

/* One invocation as the driver received it. */
struct rootpd_diag_call {
    uint32_t method = 0;
    std::vector<uint32_t> args;
};

/* One control (260) as the driver received it. */
struct rootpd_diag_control {
    uint32_t code = 0;
    std::vector<uint8_t> input;
};

/* Joins the driver to the host link (an image process): the host's mask
 * images become the answer of the mask read (control 7) and post the
 * mask-change bit, a mapping sets a drain period so that a quiet writer's
 * records still go out, and every record drained and packet written goes
 * to the host on CH_DIAG as well as into the lists tests read. */
void rootpd_diag_link_attach(void);

/* Back to the start: nothing kept or armed, no pending bits or requests,
 * the shared buffer zeroed and unmapped, diag id 2. */
void rootpd_diag_reset(void);
/* Opens return rc (< 0) until cleared with 0. */
void rootpd_diag_fail_open(int rc);
/* Every invocation of method returns rc without acting, until
 * rootpd_diag_reset. */
void rootpd_diag_fail_method(uint32_t method, int rc);
/* Control code answers result with output bytes out (cut to the caller's
 * capacity).  Unarmed controls answer 1 with no output. */
void rootpd_diag_set_control_answer(uint32_t code, int result, const std::vector<uint8_t> &out);
/* The id byte written by method 270. */
void rootpd_diag_set_diag_id(uint8_t id);
/* Queues a request and posts bit 3.  claimed_len, when non-zero, is the
 * length method 257 reports (the copy is cut to the caller's capacity). */
void rootpd_diag_post_request(const std::vector<uint8_t> &req, uint32_t claimed_len = 0);
/* Posts notification bits for the next wait (261). */
void rootpd_diag_notify(uint32_t bits);
/* How many waits (261) have begun. */
uint32_t rootpd_diag_waits(void);
/* Blocks until more than after waits have begun and the waiter is blocked
 * with nothing pending: the receive thread has served everything posted.
 * False when that does not happen within a generous bound. */
bool rootpd_diag_wait_idle(uint32_t after);

/* Every packet written since the last call, oldest first; forgets them. */
std::vector<std::vector<uint8_t>> rootpd_diag_take_packets(void);
/* The input bytes of every control-1 (command-table registration) call. */
std::vector<std::vector<uint8_t>> rootpd_diag_take_registrations(void);
/* Every control since the last call. */
std::vector<rootpd_diag_control> rootpd_diag_take_controls(void);
/* Every invocation since the last call. */
std::vector<rootpd_diag_call> rootpd_diag_take_calls(void);
/* Records the drains (265) consumed from the ring: each record's payload. */
std::vector<std::vector<uint8_t>> rootpd_diag_take_records(void);
/* The shared buffer (null until mapped). */
uint8_t *rootpd_diag_shared(void);
/* The path given with the last diag-id request. */
const char *rootpd_diag_id_path(void);
uint32_t rootpd_diag_opens(void);
uint32_t rootpd_diag_closes(void);
