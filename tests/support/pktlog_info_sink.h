/*
 * A packet-log stand-in in the packet-information handler record: the
 * real registration (classes, modes, the algorithm's state), then a
 * buffer provider that hands out heap blocks with the packet log's 80
 * bytes of head room and a commit that keeps each record it is handed
 * (type, length, subtype, MAC id and the record's bytes).  The tests of
 * the packet information and its producers read what reached the packet
 * log from it.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "hostif/pktlog/pktlog_info.h"

namespace pktlog_info_sink {

constexpr uint32_t kHeadroom = 80;

struct record {
    uint32_t type = 0;
    uint32_t length = 0;
    uint32_t meta = 0;
    uint32_t mac_id = 0;
    std::vector<uint8_t> bytes;
};

struct state {
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
    std::vector<record> records;
    bool room = true;
    uint32_t reservations = 0;
};
inline state &g()
{
    static state s;
    return s;
}

inline uint32_t getbuf(void *, void **out, uint32_t, uint32_t size, uint32_t)
{
    g().reservations++;
    if (!g().room)
        return 0;
    g().blocks.emplace_back(new uint8_t[kHeadroom + size]());
    *out = g().blocks.back().get() + kHeadroom;
    return size;
}

/* The record's bytes: behind the head room of a block handed as the
 * block, else at the pointer itself. */
inline void commit(void *, uint32_t, void **pbuf, uint32_t type, uint32_t *plen, uint32_t, uint32_t meta,
                   uint32_t mac_id)
{
    const uint8_t *p = static_cast<const uint8_t *>(*pbuf);
    for (const auto &b : g().blocks)
        if (p == b.get()) {
            p += kHeadroom;
            break;
        }
    g().records.push_back({type, *plen, meta, mac_id, std::vector<uint8_t>(p, p + *plen)});
}

/* Registers for the classes of bitmap (enable 0: auto mode) and puts the
 * stand-in's provider and commit in the record. */
inline void install(uint32_t bitmap, uint32_t enable = 1)
{
    g() = state{};
    wal_soc_pkt_info_provider_set(nullptr);
    _wal_soc_register_pkt_info_handler(bitmap, nullptr, enable);
    wal_soc_pkt_info_handler *h = wal_soc_pkt_info_handler_get();
    h->getbuf = getbuf;
    h->commit = commit;
}

/* Takes the record out again. */
inline void remove()
{
    *wal_soc_pkt_info_handler_get() = wal_soc_pkt_info_handler{};
    g() = state{};
}

}  // namespace pktlog_info_sink
