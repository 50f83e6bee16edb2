/*
 * Test seams of the hardware component layer: the frames each top-level
 * object received, the destructions of the baseband's sub-components and
 * the heap the heap-allocated ones use (hca_MemUtils.h).
 */
#pragma once

#include <cstdint>

#include "phy/hca_HwComponent.h"

/* The frames an object received, in order: id, argument bytes and the
 * first words (0 past argBytes or without arguments). */
#define HCA_JOURNAL_FRAMES 64u
#define HCA_JOURNAL_WORDS 6u
struct hcaJournal {
    uint32_t n; /* frames received; the first HCA_JOURNAL_FRAMES are kept */
    struct {
        uint32_t cmdId, argBytes;
        uint32_t w[HCA_JOURNAL_WORDS];
    } f[HCA_JOURNAL_FRAMES];
};
/* Journal of slot (HCA_COMP_BB or HCA_COMP_TRX); a test clears it. */
hcaJournal *hcaJournalGet(uint32_t slot);
/* Notes a frame (the objects' processCmd). */
void hcaJournalNote(uint32_t slot, const hcaCmdFrame *frame);

/* Destructions of the baseband's sub-components: per id and in order. */
#define HCA_BB_RELEASE_LOG 32u
struct hcaBbReleaseLog {
    uint32_t count[16];
    uint32_t n;
    uint32_t order[HCA_BB_RELEASE_LOG];
};
hcaBbReleaseLog *hcaBbReleaseLogGet(void);

/* The bind loads the board-record pointers again on its next call. */
void hwsBoardPtrsForget(void);
