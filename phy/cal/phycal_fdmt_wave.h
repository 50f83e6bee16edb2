/*
 * The per-class data of the combined calibration: the DFT tone lists the
 * FDMT block is programmed with, the playback waveform that carries the
 * estimation's tones, the receive correction map tables and the packing
 * of the correction rows and carrier-leak words.
 */
#pragma once

#include <cstdint>

/* The tone list of a class into tones (at most 24); its length. */
uint32_t fdmtClassTones(uint32_t cls, uint32_t tones[24]);
/* Playback samples of a class (wide: phy_mode 1 or 2). */
uint32_t fdmtPlaybackLen(uint32_t cls, bool wide);
/* One complex sample of the waveform: the sum of the tones the
 * estimation reads as played (the even buffer positions) for a DFT of len
 * samples, each at the same amplitude. */
void fdmtPlaybackSample(uint32_t cls, uint32_t len, uint32_t n, int16_t *re, int16_t *im);
/* Step i of the playback port: word i is complex sample i (real low 16
 * bits, imaginary high 16), the 16-bit value is sample i + N / 2 with its
 * parts' top bytes (real low byte). */
void fdmtPlaybackStep(uint32_t cls, bool wide, uint32_t len, uint32_t i, uint32_t *word, uint16_t *half);
/* Entry g of receive correction map table sel (0-3) with or without an
 * external LNA: the correction row (0-19) and the LNA state. */
void fdmtRxMapEntry(uint32_t sel, uint32_t xlna, uint32_t g, uint32_t *row, uint32_t *lna);
/* Packing of correction rows and carrier-leak words. */
uint32_t fdmtPackIqWord(const int32_t v[4]);
void fdmtPackRow(const int32_t re[8], const int32_t im[8], uint32_t w[4]);
uint32_t fdmtPackCl(int32_t amp, int32_t phase);
