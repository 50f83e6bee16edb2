/*
 * UMAC recovery's host interrupt in the attached radio: the host sits
 * behind PCIe, so each change of the shared record is signalled as the
 * host interrupt of the spare interrupt's number over the PCIe window
 * (pcie_send_ipc_spare_int, ext_radio/regbase/ext_attach.h) instead of the
 * spare SMP2P interrupt.
 */
#pragma once

#include <cstdint>

/* The recovery's host interrupt: host interrupt spare_int over PCIe. */
void wal_umac_rec_host_int_ext(uint32_t spare_int);
/* Init group 1 (through ext_wal_hooks_install): selects it. */
void ext_umac_rec_hooks_install(void);
