// A recording chip layer: installed in place of the PHY device library's
// operations table, it notes every operation the firmware runs (operation
// id and as many bytes of its input record as the test says the
// operation takes), writes the output bytes
// scripted for the id into the output record and answers the scripted
// status (0 unless scripted; 255, no handler, for ids marked absent).
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "phy/phydev.h"
#include "phy/phydev_testing.h"

namespace chip_rec_rig {

struct call {
    uint32_t id;
    std::vector<uint8_t> in; /* in_bytes of the id, or empty without an input */
    bool operator==(const call &) const = default;
};

class recording_chip {
public:
    recording_chip()
    {
        table_ = phyDevOpTable{};
        fill<0>(std::make_index_sequence<k_half>{});
        fill<k_half>(std::make_index_sequence<PHYDEV_API_MAX + 1 - k_half>{});
        self() = this;
        phydev_ops_install(&table_);
    }
    ~recording_chip()
    {
        phydev_ops_install(nullptr);
        self() = nullptr;
    }
    std::vector<call> calls;
    std::map<uint32_t, std::vector<uint8_t>> output;
    std::map<uint32_t, uint32_t> status;
    std::map<uint32_t, uint32_t> in_bytes; /* input bytes each id reads (0 unless set) */
    /* An id's own behaviour (after the call is noted): its status. */
    std::map<uint32_t, std::function<uint32_t(void *in, void *out)>> handler;
    /* Also notes the calibration runs (their slots as ids), which are
     * left to the build's own table unless asked. */
    void record_cal_slots()
    {
        fill<PHYDEV_API_MAX + 1>(std::make_index_sequence<PHYDEV_SLOTS - PHYDEV_API_MAX - 1>{});
        phydev_ops_install(&table_);
    }
    /* The ids of the calls, in order. */
    std::vector<uint32_t> ids() const
    {
        std::vector<uint32_t> out;
        for (const call &c : calls)
            out.push_back(c.id);
        return out;
    }

private:
    static recording_chip *&self()
    {
        static recording_chip *p = nullptr;
        return p;
    }
    template <uint32_t ID>
    static uint32_t op(void *, void *in, void *out)
    {
        recording_chip *r = self();
        call c{ID, {}};
        auto n = r->in_bytes.find(ID);
        if (in != nullptr && n != r->in_bytes.end())
            c.in.assign(static_cast<const uint8_t *>(in), static_cast<const uint8_t *>(in) + n->second);
        r->calls.push_back(c);
        auto h = r->handler.find(ID);
        if (h != r->handler.end())
            return h->second(in, out);
        auto o = r->output.find(ID);
        if (o != r->output.end() && out != nullptr)
            memcpy(out, o->second.data(), o->second.size());
        auto s = r->status.find(ID);
        return s != r->status.end() ? s->second : 0u;
    }
    static constexpr uint32_t k_half = 188;
    template <uint32_t B, size_t... I>
    void fill(std::index_sequence<I...>)
    {
        ((table_.op[B + I] = &op<B + (uint32_t)I>), ...);
    }
    phyDevOpTable table_;
};

}  // namespace chip_rec_rig
