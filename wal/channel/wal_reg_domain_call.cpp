/*
 * The platform's regulatory record as the pdev's regulatory set-up reads
 * it (see wal_phy.h): this image's platform holds no regulatory table,
 * and every byte reads 0.  It sits in a file of its own so that a test
 * can link its own entry ahead of the WAL's library.
 */
#include "wal/wal_phy.h"

wal_reg_domain wal_reg_domain_get(void) { return wal_reg_domain{}; }
