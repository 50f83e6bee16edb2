/*
 * The CCE receive classification rules of a pdev.
 */
#pragma once

struct wal_pdev;

/* Installs the pdev's default classification rules. */
void wal_cce_init(wal_pdev *pdev);
