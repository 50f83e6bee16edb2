/*
 * Primary UMAC migration of multi-link peers: the host names, per
 * station, the hardware link that becomes its primary.
 */
#pragma once

#include <cstdint>

/* One 8-byte entry of the host's command {ML peer id (16 bits), new
 * primary hardware link (16 bits), the new primary again in byte 6},
 * taken on the MAC of hardware link hw_link_id.  0 accepted; 3 for an id
 * that names no multi-link peer or a hardware link beyond the group's. */
uint32_t wal_ml_peer_pri_umac_mig_cmd(uint32_t hw_link_id, const uint8_t *entry);

/* What the migration requests asked for (dumps and tests). */
struct wal_ml_umac_mig_rec {
    uint32_t accepted;
    uint32_t refused;
    uint32_t last_ml_peer_id;
    uint32_t last_new_primary;
    uint32_t last_hw_link_id;
};
const wal_ml_umac_mig_rec *wal_ml_umac_mig_rec_get(void);
void wal_ml_umac_mig_reset(void);
