/*
 * The memory the host lends the PCIe-radio image: the host-memory
 * indication that asks for it (0x35), the host's answer (the remote DDR
 * memory request, 0x36) and the set-up of the regions from it, which also
 * starts the interrupt layer.
 *
 * The answer is the host's input: its count, types, addresses and sizes
 * are checked before any region changes; a bad answer returns -1 (the
 * firmware service answers it with an error) and leaves the regions as
 * they were.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#define WLFW_HOST_MEM_IND_ID 0x35u
#define WLFW_HOST_MEM_SEGS 52u

enum : uint32_t {
    HOST_MEM_SCRATCH = 1,
    HOST_MEM_BDF = 2,
    HOST_MEM_M3 = 3,
    HOST_MEM_CALDB = 4,
    HOST_MEM_AFC = 10,
};

/* The indication: a valid word (1), a count and 52 rows of 48 bytes. */
struct wlfw_host_mem_seg {
    uint32_t size;
    uint32_t type;
    uint8_t reserved[40];
};
struct wlfw_host_mem_ind {
    uint32_t valid;
    uint32_t count;
    wlfw_host_mem_seg seg[WLFW_HOST_MEM_SEGS];
};
static_assert(sizeof(wlfw_host_mem_seg) == 48 && sizeof(wlfw_host_mem_ind) == 2504, "host-memory indication");

/* The answer: a count and rows of 24 bytes. */
struct wlfw_remote_ddr_seg {
    alignas(8) uint64_t addr;
    uint32_t size;
    uint32_t type;
    uint8_t flag;
};
static_assert(sizeof(wlfw_remote_ddr_seg) == 24 && offsetof(wlfw_remote_ddr_seg, type) == 12 &&
                  offsetof(wlfw_remote_ddr_seg, flag) == 16,
              "remote DDR segment row");
struct wlfw_remote_ddr_mem_req {
    uint32_t count;
    wlfw_remote_ddr_seg seg[WLFW_HOST_MEM_SEGS];
};

struct plat_afc_mem_rec {
    alignas(8) uint64_t addr;
    uint32_t req_size;
    uint32_t size;
    uint8_t state; /* 1 requested, 2 given */
};

/* What the host memory needs of the platform context; the firmware
 * service's capability request and client registrations set it. */
struct plat_host_mem_ctx {
    uint8_t scratch_mem;       /* ask for the large scratch segment */
    uint8_t modem_client;      /* the modem's client is registered */
    uint32_t expected_clients; /* from the host capability request */
    uint8_t ind_sent;
    /* What the answer left: the M3 memory and the calibration database. */
    uint64_t m3_addr;
    uint32_t m3_size;
    uint64_t caldb_addr;
    uint32_t caldb_size;
    uint8_t caldb_flag;
    uint8_t regions_ready;
};

/* The firmware service's part: its state check of a message id and the
 * sending of an indication to its clients.  Until the service fills them
 * no indication is sent. */
struct plat_host_mem_svc {
    bool (*state_allows)(uint32_t msg_id);
    int (*send_ind)(uint32_t msg_id, const void *ind, uint32_t bytes);
};

extern plat_host_mem_ctx plat_host_mem;
extern plat_afc_mem_rec plat_afc_mem;
extern plat_host_mem_svc plat_host_mem_svc_ops;

/* Fills the indication's segment list for the chip variant and the
 * scratch flag (step 3). */
void wlfw_host_mem_ind_build(wlfw_host_mem_ind *ind);
/* Sends the indication once, when the service allows it and clients has
 * reached the expected count: 0 sent, 1 not sent, else the send's error. */
int wlfw_send_remote_ddr_mem_cfg_ind(uint32_t clients);
/* 0 taken, -1 refused. */
int platform_proc_remote_ddr_mem_req(const wlfw_remote_ddr_mem_req *req);
/* Defines the regions from the host's memory, points the calibration
 * buffer at the calibration database, hands the regions to the allocator,
 * starts the interrupt layer on the image's map and the timer service, and
 * precomputes the timer ticks.  It does not create the service layer's
 * timer pool. */
void plat_host_mem_setup(uint64_t t4_addr, uint32_t t4_size, uint64_t t2_addr, uint32_t t2_size);

/* Timer ticks of 20, 50 and 100 ms, as the set-up precomputes them. */
extern uint64_t plat_timer_ticks_20ms, plat_timer_ticks_50ms, plat_timer_ticks_100ms;
