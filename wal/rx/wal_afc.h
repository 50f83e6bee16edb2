/*
 * AFC transmit control: a pdev without a valid AFC power grant stops
 * transmitting until it has one again.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

#define WAL_AFC_TX_MODULE 23u
#define WAL_AFC_ABORT_RESET_REASON 97u
#define WAL_AFC_ABORT_RESET_FLAG 0x8000000u

/* Aborts the pdev's transmission for module 23 and marks it suspended;
 * a failed abort resets the MAC and counts the failure.  Nothing for a
 * null pdev or one already suspended. */
void wal_afc_tx_suspend(wal_pdev *pdev);
/* Lets a suspended pdev transmit again; nothing otherwise. */
void wal_afc_tx_resume(wal_pdev *pdev);
/* 1 while the pdev is suspended, else 0. */
uint32_t wal_afc_tx_suspended(const wal_pdev *pdev);
/* The failed aborts of the pdev (pdev statistics). */
uint32_t wal_afc_abort_failures(const wal_pdev *pdev);
