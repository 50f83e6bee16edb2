/*
 * The baseband readings of the PHYs in the hardware model: per channel a
 * narrow-band (CW) interferer level that the air carries, which the PHY of
 * a MAC on that channel reads as its selector-0 word; the noise floor as
 * its selector-1 word (dBm) and its selector-2 word (half-dB steps biased
 * by 1024).  A MAC without a channel (its PHY not up) reads -110 for all
 * three, unless a noise-floor word was set for it.  An interferer also keeps the busy counter of a MAC
 * on its channel counting while the air counts it (hw_mac_cca.h).  Here a real baseband measures the spectrum; the
 * model answers the level it is told.  Callers: tests and the air's
 * control messages, from any thread.
 */
#pragma once

#include <cstdint>

namespace hw_phy_bb {

constexpr int32_t NOT_UP_DBM = -110;
/* Claims the reading registers of both PHYs (idempotent); no interferer. */
bool install();
void uninstall();
/* A CW interferer of dbm on channel mhz (replacing one there); a level of
 * NOT_UP_DBM or below removes it. */
void cw(uint32_t mhz, int32_t dbm);
void cw_clear();
/* The CW interferer level on channel mhz (NOT_UP_DBM: none). */
int32_t cw_level(uint32_t mhz);
/* The noise-floor word the PHY of mac reads as selector 2 whatever its
 * channel (0: the word of the air's noise floor again). */
void nf_word(uint32_t mac, int32_t word);
/* What the PHY of mac reads for selector sel. */
int32_t reading(uint32_t mac, uint32_t sel);

}  // namespace hw_phy_bb
