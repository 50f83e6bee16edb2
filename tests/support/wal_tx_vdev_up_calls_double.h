// The tests' entries into the vdev start's, up's and stop's transmit calls: a
// double of wal/tx/wal_tx_vdev_up_calls.cpp
// (tests/support/wal_tx_vdev_up_calls_double.cpp, linked ahead of the
// WAL's library in the tests of the integrated image's layers) that keeps
// what each call was asked and then, as the image's, hands the connection
// pause's release, the non-data rate, the OMI configuration and the
// MU-EDCA switch on to their work and lets the wifi-radar notice go
// nowhere.  Every test starts with it cleared.
#pragma once

#include <cstdint>

struct wal_vdev;

struct wal_tx_vdev_up_asked {
    uint32_t unpause;          /* connection-pause releases */
    wal_vdev *unpause_vdev;    /* the latest one's vdev */
    uint32_t non_data_rc;      /* non-data rates set */
    uint32_t non_data_rc_rate; /* the latest one's rate */
    uint32_t omi;              /* OMI configurations */
    uint32_t omi_kind;         /* the latest one's entry kind */
    uint32_t wmm;              /* MU-EDCA switches */
    uint32_t wmm_on;           /* the latest one's: on (1) or off (0) */
    uint32_t radar;            /* wifi-radar notices */
    uint32_t radar_up;         /* the latest one's: first up (1) or last down (0) */
};
/* A copy of what was asked so far. */
wal_tx_vdev_up_asked wal_tx_vdev_up_asked_get(void);
/* Forgets what was asked (a fixture's set-up, a row of a table). */
void wal_tx_vdev_up_asked_forget(void);
