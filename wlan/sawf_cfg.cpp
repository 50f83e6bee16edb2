/*
 * Service-class configuration.
 *
 * The WLAN start-up calls sawf_cfg_init once on the platform thread, after
 * wal_htt_stats_init has created the soc-wide service-class table: the
 * transmit path then checks the ids it is given with
 * sawf_svc_class_id_valid.  The configure and disable commands
 * (0x49001, 0x49002) are not registered.
 */
#include "wlan/sawf_cfg.h"

#include "wal/wal_tx.h"
#include "wlan/wlan_dev.h"

bool sawf_svc_class_id_valid(uint32_t id)
{
    return id <= SAWF_SVC_CLASS_ID_MAX;
}

void sawf_cfg_init(wlan_ctx *dev)
{
    wal_sawf_ctx_get()->id_valid = sawf_svc_class_id_valid;
    static const uint32_t services[] = {407, 411, 311};
    for (uint32_t svc : services)
        wlan_wmi_service_set(dev, svc);
}
