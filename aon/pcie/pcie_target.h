/*
 * The chip's PCIe endpoint: link bring-up at start-up, the link's power
 * states and the notifications to the registered client (the MHI layer).
 */
#pragma once

#include <stdint.h>

/* Notifications, as clients receive them. */
enum : uint32_t {
    PCIE_PM_D0 = 0,
    PCIE_PM_D3HOT = 1,
    PCIE_PM_D3COLD = 2,
    PCIE_PM_L1_INACT_TIMEOUT = 3,
    PCIE_PM_PERST_DEASSERTED = 4,
    PCIE_PM_LINK_UP = 5,
    PCIE_PM_LINK_DOWN = 6,
    PCIE_PM_CLKREQ_ASSERTED = 7,
    PCIE_PM_MHI_INT0 = 8,
    PCIE_PM_MHI_INT1 = 9,
};

/* Debug scenarios of pcie_set_debug_scenario. */
enum : uint32_t { PCIE_DEBUG_L1SS_EXIT_FATAL = 0, PCIE_DEBUG_LINK_DOWN = 1 };

typedef void (*pcie_pm_cb)(uint32_t notification, void *arg);

/* Start-up step (list 2): returns 0; every failure is fatal. */
int pcie_init(void);
/* Registers a client for the notifications whose bits are set in mask;
 * 0, or -1 when the table (4 clients) is full or cb is null. */
int pcie_register_pm_cb(pcie_pm_cb cb, uint32_t mask, void *arg);
/* 0 for scenarios 0 and 1, 2 for any other. */
uint32_t pcie_set_debug_scenario(uint32_t scenario, uint32_t enable);
/* Sends an LTR message for a latency of us microseconds: 0 sent, -1 LTR
 * not enabled by the host, -2 the latency does not fit a message. */
int pcie_send_ltr(uint32_t us);
/* Leaves the L1 substate sleep. */
void pcie_exit_l1ss_sleep(void);
/* Brings the link from L1 back to L0 (MHI layer's request). */
void pcie_core_req_exit_l1_stm(void);

/* The MHI layer's requests. */
/* Arms (enable set, length in ms) or disarms the link-inactivity timer;
 * the armed length in microseconds, 0 when disarmed. */
uint32_t pcie_mhi_inact_timer(int enable, uint32_t length_ms);
/* Asserts WAKE# towards the host. */
void pcie_assert_wake(void);
/* Acknowledges the D state the MHI layer took over. */
void pcie_dstate_ack(uint32_t d_state);
/* Lets the link drop into its low-power state (M3). */
void pcie_suspend_link(void);
/* Releases (0) or re-acquires (1) the link's hardware resources. */
void pcie_link_resources(int acquire);
