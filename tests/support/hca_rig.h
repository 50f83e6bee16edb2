// Shared builders of the hardware component tests: the objects as the
// PHY/RF attach leaves them, and a component that keeps the bytes of the
// frames it is handed (the golden-byte tests of the frames).
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "phy/hca_HwComponent.h"
#include "phy/hca_testing.h"
#include "phy/phyrf_hca_testing.h"

namespace hca_rig {

/* The objects released and made afresh by the creation walk, the journals
 * and the transceiver's script forgotten. */
inline void components_lay()
{
    phyrf_hca_reset();
    *hcaJournalGet(HCA_COMP_BB) = hcaJournal{};
    *hcaJournalGet(HCA_COMP_TRX) = hcaJournal{};
}

/* A component that keeps each frame's 12 bytes and its argument bytes,
 * and answers `answer`. */
class frame_keeper final : public HcaHwComponent {
public:
    struct kept {
        std::vector<uint8_t> frame, args;
    };
    std::vector<kept> frames;
    uint32_t answer = 0;

    uint32_t processCmd(hcaCmdFrame *f) override
    {
        kept k;
        k.frame.resize(sizeof *f);
        memcpy(k.frame.data(), f, sizeof *f);
        if (f->args != nullptr)
            k.args.assign(reinterpret_cast<const uint8_t *>(f->args),
                          reinterpret_cast<const uint8_t *>(f->args) + f->argBytes);
        frames.push_back(k);
        return answer;
    }
    uint32_t queryPair(uint32_t, uint32_t *, uint32_t *) override { return 1; }
};

/* Puts keeper in slot for the life of the object, then the slot's object
 * back. */
class slot_swap {
public:
    slot_swap(uint32_t slot, HcaHwComponent *keeper) : slot_(slot), saved_(hcaComponentTable[slot])
    {
        hcaComponentTable[slot] = keeper;
    }
    ~slot_swap() { hcaComponentTable[slot_] = saved_; }

private:
    uint32_t slot_;
    HcaHwComponent *saved_;
};

/* Stands in slot over the object the slot held, for the life of the
 * object: it hands every frame on (so the held object's journal keeps it)
 * and, where the held object names no operation for the frame's id,
 * answers what the test scripted for that id. */
class scripted_answer final : public HcaHwComponent {
public:
    explicit scripted_answer(uint32_t slot) : slot_(slot), held_(hcaComponentTable[slot])
    {
        hcaComponentTable[slot] = this;
    }
    ~scripted_answer() override
    {
        if (hcaComponentTable[slot_] == this)
            hcaComponentTable[slot_] = held_;
    }
    scripted_answer(const scripted_answer &) = delete;
    scripted_answer &operator=(const scripted_answer &) = delete;

    /* Answers value for id where the held object names no operation (a
     * second call for the same id replaces the value). */
    void answer(uint32_t id, uint32_t value) { put(answers_, id, value); }
    /* Answers value for id even where the held object has an operation
     * for it (the frame is still handed on; a second call replaces it). */
    void override_answer(uint32_t id, uint32_t value) { put(overrides_, id, value); }

    uint32_t processCmd(hcaCmdFrame *f) override
    {
        const uint32_t r = held_ != nullptr ? held_->processCmd(f) : HCA_CMD_UNKNOWN;
        for (const auto &a : overrides_)
            if (a.first == f->cmdId)
                return a.second;
        if (r != HCA_CMD_UNKNOWN)
            return r;
        for (const auto &a : answers_)
            if (a.first == f->cmdId)
                return a.second;
        return r;
    }
    uint32_t queryPair(uint32_t word, uint32_t *out0, uint32_t *out1) override
    {
        return held_ != nullptr ? held_->queryPair(word, out0, out1) : 0;
    }

private:
    static void put(std::vector<std::pair<uint32_t, uint32_t>> &to, uint32_t id, uint32_t value)
    {
        for (auto &a : to)
            if (a.first == id) {
                a.second = value;
                return;
            }
        to.push_back({id, value});
    }
    uint32_t slot_;
    HcaHwComponent *held_;
    std::vector<std::pair<uint32_t, uint32_t>> answers_;
    std::vector<std::pair<uint32_t, uint32_t>> overrides_;
};

/* The argument words of every frame of id the object of slot received
 * since its journal was cleared, in order. */
inline std::vector<std::vector<uint32_t>> frames(uint32_t slot, uint32_t id)
{
    std::vector<std::vector<uint32_t>> out;
    const hcaJournal *j = hcaJournalGet(slot);
    for (uint32_t i = 0; i < j->n && i < HCA_JOURNAL_FRAMES; i++) {
        if (j->f[i].cmdId != id)
            continue;
        const uint32_t n = j->f[i].argBytes / 4u < HCA_JOURNAL_WORDS ? j->f[i].argBytes / 4u : HCA_JOURNAL_WORDS;
        out.emplace_back(j->f[i].w, j->f[i].w + n);
    }
    return out;
}
using words = std::vector<std::vector<uint32_t>>;

/* The little-endian bytes of words. */
inline std::vector<uint8_t> le_words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (uint32_t i = 0; i < 4; i++)
            out.push_back((uint8_t)(w >> (8 * i)));
    return out;
}

}  // namespace hca_rig
