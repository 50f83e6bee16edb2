/*
 * The platform thread "wlan_platform" of the PCIe-radio image: its block,
 * its start-up, its context and the handlers of its signal bits.  Other
 * threads reach it only by raising its bits (cmnos_thread_signal_raise32).
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "kora/kora.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "platform/mhi/mhi_kvi_client.h"

#define PLAT_THREAD_NAME "wlan_platform"
#define PLAT_THREAD_PRIORITY 50u
#define PLAT_THREAD_STACK_BYTES 7168u
#define PLAT_THREAD_BLOCK_BYTES 7192u
#define PLAT_THREAD_STACK_FILL 0x5Au
#define PLAT_CHIPINFO_DEVICE_ID 0x0200006Fu
#define PLAT_CHIPINFO_CLIENT_VERSION 0x10000u
#define PLAT_WLFW_INSTANCE_PCIE 0x51u

/* Signal bits of the platform thread. */
#define PLAT_SIG_SVC_EVENT 0u
#define PLAT_SIG_COLD_CAL_DONE 1u
#define PLAT_SIG_M3_READY 5u
#define PLAT_SIG_RT_NOTIFY 12u
#define PLAT_SIG_THREADS_NOTIFY 13u
#define PLAT_SIG_M3_SSR_START 14u
#define PLAT_SIG_M3_SSR_DONE 15u
#define PLAT_SIG_TSENS_TIMER 17u
#define PLAT_SIG_SVC_STOP 20u

/* The platform thread's block, allocated once: a 24-byte head and the
 * stack. */
struct plat_thread_blk {
    uint32_t thread_id;
    char name[14];
    uint32_t priority;
    uint8_t stack[PLAT_THREAD_STACK_BYTES];
};
static_assert(offsetof(plat_thread_blk, name) == 4 && offsetof(plat_thread_blk, priority) == 20 &&
                  offsetof(plat_thread_blk, stack) == 24 && sizeof(plat_thread_blk) == PLAT_THREAD_BLOCK_BYTES,
              "platform thread block of 7192 bytes");

extern plat_thread_blk *plat_thread_info;
extern cmnos_plat_thread_ctx *plat_thread_context;

/* The platform step of start-up: allocates the block, fills the stack with
 * 0x5A and starts the thread. */
void platform_thread_init(void);
/* The thread body: the start-up sequence, then zeph_platform_task. */
void platform_thread_entry(void *blk);
/* Creates the context, registers the firmware service and runs the loop;
 * never returns. */
[[noreturn]] void zeph_platform_task(void);
void platform_thread_init_context(void);
/* The error callback: runs error-hook slot 2 for MACs 0 to 3. */
void plat_err_cb(uint32_t arg);
/* The protection-domain exit handler: sets the PD-exit flag and runs the
 * exit hooks. */
void plat_pd_exit_err_handler(uint32_t arg);

/* Handlers of the signal bits (argument unused, result 0). */
uint32_t wlfw_sig_svc_event(void *arg);
uint32_t wlfw_sig_cold_cal_done(void *arg);
uint32_t wlfw_sig_m3_ready(void *arg);
uint32_t wlfw_sig_rt_notify(void *arg);
uint32_t wlfw_sig_threads_notify(void *arg);
uint32_t wlfw_sig_svc_stop(void *arg);

/* Signal bits of the platform's MHI signal object. */
#define PLAT_MHI_SIG_OPEN 0x1u
#define PLAT_MHI_SIG_CHANNEL 0x2u
#define PLAT_MHI_SIG_STATE1 0x4u

struct plat_mhi_ctx_t {
    kora_signal_t signal;
    uint32_t dev_id[2];
    uint32_t handle;
    uint8_t state1_seen;
    mhi_resources res;
};
extern plat_mhi_ctx_t plat_mhi_ctx;

/* Fills plat_main_window (word 2 of the resources) and plat_second_window
 * (word 0). */
void plat_mhi_get_windows(void);
void plat_mhi_status_cb(mhi_notification *n);
