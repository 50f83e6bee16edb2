/*
 * The WLAN thread framework (cmnos threads): thread blocks, signals, the
 * thread loop and the park rendezvous.
 *
 * What exists so far is what the assertion path needs: the calling
 * thread's cmnos id and the park record that the platform's park sequence
 * and the one-shot hook of the assertion path share.
 */
#pragma once

#include <cstdint>

/* The id a thread carries when it is not a cmnos thread. */
#define CMNOS_THREAD_ID_NONE 0xFFFFFFFFu

/* The park rendezvous's record.  The platform sets the mode byte before a
 * park sequence (0 or 2) and 3 when it ends; the one-shot hook of the
 * assertion path reads it to pick its slot, and sets the called flag so the
 * hook runs once per sequence. */
struct cmnos_thread_park_rec {
    uint8_t mode;         /* park mode byte */
    uint8_t hook_called;  /* one-shot hook already ran in this sequence */
};

/* The calling thread's cmnos id, or CMNOS_THREAD_ID_NONE. */
uint32_t cmnos_thread_get_current_id(void);

/* The one park record of the image. */
cmnos_thread_park_rec *cmnos_thread_park_record(void);
