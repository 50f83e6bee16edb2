/*
 * The integrated radio's temperature-sensor status block (hw_tsens.h).
 */
#include "hw/hw_tsens.h"

#include <cstdlib>
#include <mutex>

#include "hw/hw_model.h"

namespace hw_tsens {

namespace {

// Serves reads of the sensor block from one table of ready-made status words, guarded by g_lock.
// The setters check their arguments, encode the temperature through word_of and store the result,
// so block_read only has to look a word up. install registers the two hooks with hw_model and
// empties the table. from_env parses its text and ends in set_temperature, so it needs to run
// after install or its reading is wiped.
struct state {
    uint32_t words[TSENS_INT_SENSORS][TSENS_INT_READINGS] = {};
    bool global = false;
};

std::mutex g_lock;
state g_st;
bool g_installed = false;

// Keeps the low bits of the two's complement value: -5 (half a degree below zero) becomes 0xFFB.
// Callers check in_range first, since the mask would silently turn a larger value into another
// temperature.
uint32_t word_of(int32_t deci_c, bool valid)
{
    return ((uint32_t)deci_c & TSENS_INT_STATUS_TEMP_MASK) | (valid ? TSENS_INT_STATUS_VALID_BIT : 0u);
}

bool in_range(int32_t deci_c) { return deci_c >= DECI_MIN && deci_c <= DECI_MAX; }

bool block_read(uint32_t addr, uint32_t *value, void *)
{
    const uint32_t off = addr - TSENS_INT_BASE;
    const uint32_t s = off / TSENS_INT_SENSOR_STEP, r = (off % TSENS_INT_SENSOR_STEP) / 4u;
    std::lock_guard<std::mutex> g(g_lock);
    if (addr == TSENS_INT_GLOBAL_VALID_REG)
        *value = g_st.global ? TSENS_INT_GLOBAL_VALID_BIT : 0u;
    else if (off % 4u == 0 && s < TSENS_INT_SENSORS && r < TSENS_INT_READINGS)
        *value = g_st.words[s][r];
    else
        *value = 0;
    return true;
}

// Returning true marks the write as handled; on false, hwio would put the value into plain
// storage.
bool block_write(uint32_t, uint32_t, void *) { return true; }

}  // namespace

bool install()
{
    std::lock_guard<std::mutex> g(g_lock);
    // Runs before the installed check, so a repeated install also forgets the readings.
    g_st = state();
    if (g_installed)
        return true;
    g_installed =
        hw_model::add_block({"tsens_int", TSENS_INT_BASE, TSENS_INT_SIZE, block_read, block_write, nullptr, nullptr});
    return g_installed;
}

void uninstall()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_installed)
        hw_model::remove_block(TSENS_INT_BASE);
    g_installed = false;
    g_st = state();
}

bool set_reading(uint32_t s, uint32_t r, int32_t deci_c, bool valid)
{
    if (s >= TSENS_INT_SENSORS || r >= TSENS_INT_READINGS || !in_range(deci_c))
        return false;
    std::lock_guard<std::mutex> g(g_lock);
    g_st.words[s][r] = word_of(deci_c, valid);
    return true;
}

bool set_temperature(int32_t deci_c, bool valid)
{
    if (!in_range(deci_c))
        return false;
    std::lock_guard<std::mutex> g(g_lock);
    for (auto &sensor : g_st.words)
        for (uint32_t &w : sensor)
            w = word_of(deci_c, valid);
    return true;
}

void clear()
{
    std::lock_guard<std::mutex> g(g_lock);
    g_st = state();
}

void global_valid(bool on)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_st.global = on;
}

uint32_t status_word(uint32_t s, uint32_t r)
{
    if (s >= TSENS_INT_SENSORS || r >= TSENS_INT_READINGS)
        return 0;
    std::lock_guard<std::mutex> g(g_lock);
    return g_st.words[s][r];
}

bool from_env()
{
    const char *v = std::getenv("HW_TSENS_TEMP");
    if (v == nullptr)
        return true;
    const char *p = v;
    // The sign is taken off first because strtol's whole part loses it for "-0.5"; here that gives
    // 0 and 5, then -5.
    const bool neg = *p == '-';
    if (neg)
        p++;
    // strtol itself would accept leading blanks or a second sign.
    if (*p < '0' || *p > '9')
        return false;
    char *end = nullptr;
    const long whole = std::strtol(p, &end, 10);
    long tenths = 0;
    if (*end == '.') {
        if (end[1] < '0' || end[1] > '9' || end[2] != '\0')
            return false;
        tenths = end[1] - '0';
        end += 2;
    }
    // Bounding the whole part before the multiplication keeps it from overflowing. 205 still
    // passes here and fails the exact range check below.
    if (*end != '\0' || whole > DECI_MAX / 10 + 1)
        return false;
    const long deci = (whole * 10 + tenths) * (neg ? -1 : 1);
    return deci >= DECI_MIN && deci <= DECI_MAX && set_temperature((int32_t)deci);
}

}  // namespace hw_tsens
