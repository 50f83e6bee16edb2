/*
 * Helpers shared by the self-generated frame files: little-endian field
 * writers, addresses and the option bits of the schedule result that the
 * builders name.
 */
#pragma once

#include <cstring>

#include "wal/wal_tx_send_selfgen.h"

/* First option word bits read by the builders. */
#define SG_O1_ADDR_FORM (1u << 2)
#define SG_O1_MU_SOUNDING (1u << 3)
#define SG_O1_MU_NC (1u << 4)
#define SG_O1_FB_FROM_CAP (1u << 5)
#define SG_O1_CODEBOOK (1u << 6)
#define SG_O1_NC (1u << 7)
#define SG_O1_BCAST_NDPA (1u << 8)
#define SG_O1_ML_BAR (1u << 9)
#define SG_O1_GROUP_BAR (1u << 10)
#define SG_O1_MORE_TF (1u << 13)

#define SG_LOG_MODULE 7u
#define SG_LOG_ERR 1u
#define SG_LOG_INFO 3u

namespace sg_detail {

inline void put16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
inline void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}
inline uint32_t get32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
inline void put_bytes(uint8_t *p, uint64_t v, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}
inline const uint8_t k_bcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
inline void addr(uint8_t *p, const uint8_t *a) { memcpy(p, a, 6); }
/* Frame Control, Duration, RA and TA: 16 bytes. */
inline void hdr16(uint8_t *f, uint8_t fc0, uint8_t fc1, uint32_t dur, const uint8_t *ra, const uint8_t *ta)
{
    f[0] = fc0;
    f[1] = fc1;
    put16(f + 2, dur);
    addr(f + 4, ra);
    addr(f + 10, ta);
}
inline uint16_t fc_of(const uint8_t *f) { return (uint16_t)(f[0] | f[1] << 8); }
/* The user the command names (bits 8-13), bounded by the users. */
inline bool second_list(const wal_tx_selfgen_seq *sg, uint32_t cmd)
{
    const uint32_t k = SG_CMD_KIND(cmd);
    return (k == 22 || k == 23) && (cmd & SG_CMD_SECOND_LIST) && !sg->single_user_trig;
}
/* A command of the second list names its first user. */
inline wal_tx_selfgen_user *cmd_user(wal_tx_selfgen_seq *sg, uint32_t cmd)
{
    uint32_t u = second_list(sg, cmd) && sg->num_users2 != 0 ? sg->users2[0] : SG_CMD_USER(cmd);
    return &sg->users[u < WAL_SELFGEN_MAX_USERS ? u : 0];
}
inline uint32_t n_users(const wal_tx_selfgen_seq *sg)
{
    return sg->num_users < WAL_SELFGEN_MAX_USERS ? sg->num_users : WAL_SELFGEN_MAX_USERS;
}

}  // namespace sg_detail
