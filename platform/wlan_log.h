/*
 * The WLAN log call.
 *
 * WLAN_LOG(module, level, "format", args...) places the message descriptor
 * {format, source name, line} in the image's descriptor table (the linker
 * section "wlan_log_desc") at compile time and passes its index, the packed
 * code and up to nine word arguments to wlan_log().  The text is never
 * formatted in the image: the host decodes records through the table.
 *
 * Packed code: bits 0-3 argument count (at most 9), bits 4-8 level,
 * bits 9-15 module.
 */
#pragma once

#include <cstdint>
#include <type_traits>
#include "core/fw_src.h"

struct wlan_log_desc {
    const char *fmt;
    const char *file;
    uint32_t line;
};
static_assert(sizeof(wlan_log_desc) == 12, "descriptor row is 12 bytes");

extern "C" const wlan_log_desc __start_wlan_log_desc[];
extern "C" const wlan_log_desc __stop_wlan_log_desc[];

#define WLAN_LOG_MAX_ARGS 9

/* Writes one record; args holds nargs words. */
void wlan_log(uint32_t desc_index, uint32_t code, const uint32_t *args, uint32_t nargs);

inline constexpr uint32_t wlan_log_code(uint32_t module, uint32_t level, uint32_t nargs)
{
    return (nargs & 0xF) | ((level & 0x1F) << 4) | ((module & 0x7F) << 9);
}

template <typename T>
inline uint32_t wlan_log_word(T v)
{
    if constexpr (std::is_pointer_v<T>)
        return (uint32_t)(uintptr_t)v;
    else
        return (uint32_t)v;
}

/* Descriptor table helpers (the decoder and tests use them). */
inline uint32_t wlan_log_desc_count(void) { return (uint32_t)(__stop_wlan_log_desc - __start_wlan_log_desc); }
inline const wlan_log_desc *wlan_log_desc_at(uint32_t i) { return &__start_wlan_log_desc[i]; }

#define WLAN_LOG(module, level, fmt, ...)                                                    \
    do {                                                                                     \
        static const wlan_log_desc wlan_log_desc_                                            \
            __attribute__((section("wlan_log_desc"), used, aligned(4))) = {fmt, FW_SRC_NAME, __LINE__}; \
        const uint32_t wlan_log_args_[] = {0u __VA_OPT__(, WLAN_LOG_WORDS_(__VA_ARGS__))};  \
        constexpr uint32_t wlan_log_n_ = sizeof(wlan_log_args_) / sizeof(uint32_t) - 1;    \
        static_assert(wlan_log_n_ <= WLAN_LOG_MAX_ARGS, "at most nine log arguments");      \
        wlan_log((uint32_t)(&wlan_log_desc_ - __start_wlan_log_desc),                        \
                 wlan_log_code((module), (level), wlan_log_n_), wlan_log_args_ + 1, wlan_log_n_); \
    } while (0)

#define WLAN_LOG_W_(x) wlan_log_word(x)
#define WLAN_LOG_WORDS_(...) WLAN_LOG_MAP_(WLAN_LOG_W_, __VA_ARGS__)
#define WLAN_LOG_MAP_(f, ...) __VA_OPT__(WLAN_LOG_EXP_(WLAN_LOG_MAP1_(f, __VA_ARGS__)))
#define WLAN_LOG_EXP_(...) WLAN_LOG_EXP1_(WLAN_LOG_EXP1_(WLAN_LOG_EXP1_(__VA_ARGS__)))
#define WLAN_LOG_EXP1_(...) __VA_ARGS__
#define WLAN_LOG_MAP1_(f, a, ...) f(a) __VA_OPT__(, WLAN_LOG_MAP_AGAIN_ WLAN_LOG_PAREN_ (f, __VA_ARGS__))
#define WLAN_LOG_PAREN_ ()
#define WLAN_LOG_MAP_AGAIN_() WLAN_LOG_MAP1_
