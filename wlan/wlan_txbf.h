/*
 * The WLAN layer's side of transmit beamforming: a vdev's beamforming roles
 * as the host sets them (vdev parameter 0x2D), and a peer's roles as its
 * association gives them, handed to the WAL (wal_txbf.cpp), which decides
 * from both whether it beamforms towards the peer or the peer towards it.
 *
 * Roles are 4-bit words: bit 0 SU beamformee, bit 1 MU beamformee, bit 2
 * SU beamformer, bit 3 MU beamformer.  Callers: the vdev parameter command
 * on "WLAN RT0", the association's rate-control message on the pdev's
 * thread.
 */
#pragma once

#include <cstdint>

struct wlan_vdev;
struct wal_peer;
struct rc_peer_params;

/* The vdev's roles: cleared on a channel of PHY mode 7 or lower (a vdev
 * without a channel yet keeps them), then stored in the WAL vdev. */
void wlan_txbf_vdev_caps_update(wlan_vdev *vdev, uint32_t roles);

/* A peer's VHT roles from its VHT capabilities (IEEE 802.11 bit positions:
 * 11 SU beamformer, 12 SU beamformee, 19 MU beamformer, 20 MU beamformee). */
uint32_t wlan_txbf_vht_roles(uint32_t vht_caps);
/* A peer's HE roles from its HE PHY capabilities as the host packs them
 * (three words, IEEE bit n in word n / 32): B31 SU beamformer, B32 SU
 * beamformee, B33 MU beamformer; an SU beamformee that takes triggered MU
 * beamforming feedback (B54) is an MU beamformee. */
uint32_t wlan_txbf_he_roles(const uint32_t he_phy[3]);
/* The association's roles written into the WAL peer. */
void wlan_txbf_peer_roles_from_assoc(wal_peer *peer, const rc_peer_params *blk);

struct wmi_parsed_ent;
struct wmi_dispatch_tbl;

/* 0x1E003 {parameter id, value}: logged; id 19 writes the low three bits
 * of value into the address entries of every peer (with a MAC address) of
 * the station vdevs; id 21 hands the low byte of value to the first pdev's
 * baseband (reset-interface command 0x50E); the other ids are only logged. */
void wlan_txbf_host_config_cmd(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
/* Unit-test module 0x28: {2, roles} applies the roles to the vdev. */
void wlan_txbf_unit_test(uint32_t num_args, uint32_t *args, uint32_t vdev_id);
/* Registers the table and the unit test; called once by the WLAN start-up. */
void wlan_txbf_wmi_register(void);
const wmi_dispatch_tbl *wlan_txbf_wmi_tbl_get(void);
