/*
 * The WMI event descriptor (hostif/wmi/wmi_evt.h allocates and sends it),
 * the size of a general descriptor's payload and the allocation flag of a
 * caller that logs its own failure.  Modules below the host interface fill
 * an event's payload through it.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#define WMI_EVT_PAYLOAD_MAX 372u /* 384 less 8 of HTC and 4 of WMI header */

/* wmi_event_buf_alloc flags */
#define WMI_EVT_ALLOC_SILENT 0x04u

typedef void (*wmi_evt_cb_t)(void *arg, uint32_t status);

/*
 * The 56-byte event descriptor.  Its first 16 bytes are the network buffer
 * as HTC and the HIF read it (link, data, length, flags, endpoint, data
 * offset, send flags and storage size); a WMI event is handed to HTC as
 * that buffer.
 */
struct wmi_evt_buf {
    wmi_evt_buf *next;
    uint8_t *data;
    uint16_t len;
    uint8_t nb_flags;
    uint8_t ep;
    uint16_t offset;
    uint16_t w14; /* send flags 0-3, storage size 4-15 */
    union {
        uint8_t *payload;     /* classes 2-6 and 8 */
        wmi_evt_cb_t comp_cb; /* classes 0, 1 and 7 */
    };
    void *comp_arg;
    wmi_evt_cb_t owner_cb;
    void *owner_arg;
    uint32_t cls;
    uint16_t in_use;
    int16_t hist_idx;
    uint8_t thread_id;
    uint8_t pad[3];
    union {
        wmi_evt_buf *deferred_next;
        /* Classes 0, 1 and 7 while HTC holds the event: the completion
         * argument, moved out of the word HTC reads as the storage end. */
        void *comp_arg_held;
    };
    uint32_t large_n; /* descriptors a large event spans */
    uint32_t rsvd;
};
static_assert(sizeof(void *) != 4 || sizeof(wmi_evt_buf) == 56, "event descriptor is 56 bytes");
static_assert(sizeof(void *) != 4 || (offsetof(wmi_evt_buf, payload) == 16 && offsetof(wmi_evt_buf, cls) == 32 &&
                                      offsetof(wmi_evt_buf, deferred_next) == 44),
              "event descriptor layout");
