/*
 * The CCE receive classification rules of a pdev.
 */
#pragma once

struct wal_pdev;

/* Installs the pdev's default classification rules. */
void wal_cce_init(wal_pdev *pdev);

struct wal_vdev;

/* Removes every super rule the owner installed (a station vdev at its
 * detach). */
void wal_cce_super_rules_del_owner(wal_vdev *owner);
/* How often owners asked and which last (tests, dumps). */
struct wal_cce_del_owner_rec {
    unsigned count;
    wal_vdev *last;
};
const wal_cce_del_owner_rec *wal_cce_del_owner_rec_get(void);
void wal_cce_del_owner_rec_reset(void);
