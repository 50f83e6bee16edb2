// The host's commands for a multi-link access point with one multi-link
// station: the access point vdev 0 created with its MLD address and
// started as a multi-link link and the association link, and the station
// associated with its multi-link record (ML peer id, MLD address, link
// index 0, the association link).  A second, single-link vdev 1 is what
// the tests take down to have the image flush its binary log.
#pragma once

#include <cstdint>
#include <cstring>

#include "host/wmi_host_peer.h"
#include "host/wmi_host_vdev.h"

namespace e2e {

struct mlo_ap_station {
    host::wmi_vdev_create_params ap;
    host::wmi_vdev_start_params start;
    host::wmi_vdev_up_params up;
    host::wmi_peer_assoc_params assoc;
    host::wmi_vdev_create_params plain;
};

inline mlo_ap_station mlo_ap_station_params(const uint8_t ap_mld[6], const uint8_t sta[6], const uint8_t sta_mld[6],
                                            uint32_t ml_peer_id)
{
    mlo_ap_station p;
    p.ap.mlo = true;
    memcpy(p.ap.mld, ap_mld, 6);
    p.start.mlo = true;
    p.start.link_param_flags = 0x3; /* a multi-link link, the association link */
    p.assoc = host::wmi_peer_assoc_vht80_2ss(0, sta);
    p.assoc.has_ml = true;
    p.assoc.ml_flags = 0x3; /* multi-link peer, association link */
    uint32_t mld[2];
    host::wmi_peer_mac_to_words(sta_mld, mld);
    p.assoc.ml_words[0] = ml_peer_id;
    p.assoc.ml_words[1] = mld[0];
    p.assoc.ml_words[2] = mld[1];
    p.assoc.ml_words[3] = 0; /* link index */
    p.plain.vdev_id = 1;
    p.plain.mac[5] = 0x39;
    return p;
}

}  // namespace e2e
