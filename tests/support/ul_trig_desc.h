/*
 * A trigger descriptor as the transmit path leaves it, standing alone (no
 * pool): its basic-trigger reason, and per user the word of one bandwidth
 * index (NSS field, RU size index), in user entries the builder owns.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "wal/wal_tx_send_selfgen.h"

namespace ul_trig_test {

struct user {
    uint32_t nss_field = 0; /* streams minus one */
    uint32_t ru_size = 0;   /* RU size index */
};

struct desc {
    wal_tx_selfgen_desc d{};
    uint8_t ubuf[WAL_SELFGEN_REC_USERS][WAL_SELFGEN_USER_BUF_LEN] = {};

    desc(uint32_t reason, uint32_t bw, const std::vector<user> &users)
    {
        d.trig_word = (reason & 7u) << 4;
        d.num_users = (uint8_t)users.size();
        for (uint32_t i = 0; i < WAL_SELFGEN_REC_USERS; i++)
            d.user_buf[i] = ubuf[i];
        for (uint32_t i = 0; i < users.size() && i < WAL_SELFGEN_REC_USERS; i++) {
            const uint32_t w = (users[i].nss_field & 7u) << 4 | (users[i].ru_size & 0x7Fu) << 11;
            memcpy(ubuf[i] + 4 + 4 * bw, &w, 4);
        }
    }
    desc(const desc &) = delete;
    desc &operator=(const desc &) = delete;
};

}  // namespace ul_trig_test
