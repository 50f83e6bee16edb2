/*
 * UMAC recovery's host interrupt over PCIe (wal_umac_rec_ext.h).  Runs on
 * "WLAN RT0" with the recovery's handshakes; the three window writes take
 * no lock (one recovery runs at a time).
 */
#include "ext_radio/wal/wal_umac_rec_ext.h"

#include "ext_radio/regbase/ext_attach.h"
#include "wal/umac_recovery.h"

void wal_umac_rec_host_int_ext(uint32_t spare_int) { pcie_send_ipc_spare_int(spare_int); }

void ext_umac_rec_hooks_install(void) { g_umac_recovery_host_int = wal_umac_rec_host_int_ext; }
