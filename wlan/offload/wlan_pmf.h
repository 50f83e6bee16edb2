/*
 * Protected management frames of the offloads: the vdev's management-frame
 * integrity keys (IGTK, key indexes 4 and 5, and 255 for the host's
 * unnamed one) and beacon-protection keys (BIGTK, indexes 6 and 7).
 *
 * The install-key handler calls them on "WLAN RT0".  They keep the key of
 * each index per vdev, with its receive counter; the frame protection that
 * uses them is the offload's and is not run here.
 */
#pragma once

#include <cstdint>

#define WLAN_PMF_VDEVS 32u
#define WLAN_PMF_KEY_MAX 32u
/* Ciphers of management-frame integrity keys (7, 10, 12-15). */
#define WLAN_PMF_CIPHER_MASK 0xF480u

struct wlan_pmf_key {
    uint32_t valid;
    uint32_t key_ix;
    uint32_t len;
    uint8_t rx_counter[8];
    uint8_t key[WLAN_PMF_KEY_MAX];
};
/* IGTK: key indexes 4, 5 and 255. */
void wlan_pmf_install_igtk(uint32_t vdev_id, uint32_t key_ix, uint32_t len, const uint8_t *rx_counter,
                           const uint8_t *key);
/* BIGTK: key indexes 6 and 7. */
void wlan_pmf_install_bigtk(uint32_t vdev_id, uint32_t key_ix, uint32_t len, const uint8_t *rx_counter,
                            const uint8_t *key);
/* The key kept for (vdev, index), null when none. */
const wlan_pmf_key *wlan_pmf_key_get(uint32_t vdev_id, uint32_t key_ix);
