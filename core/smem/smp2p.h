/*
 * SMP2P client: point-to-point state words and interrupts between this
 * processor and the others, through the root domain's driver "/dev/smp2p".
 * Entries are named (up to 15 characters) per remote host; the driver hands
 * back an entry word that the other operations take.
 */
#pragma once

#include <cstdint>

enum {
    SMP2P_STATUS_SUCCESS = 0,
    SMP2P_STATUS_FAILURE = -1,
    SMP2P_STATUS_INVALID_PARAM = -2,
    SMP2P_STATUS_NOT_INIT = -8,   /* the driver is not open */
};

#define SMP2P_KVI_CREATE 256
#define SMP2P_KVI_MODIFY 259
#define SMP2P_KVI_REGISTER 260
#define SMP2P_KVI_READ 261
#define SMP2P_KVI_WAIT 263
#define SMP2P_KVI_SPARE_INT 265
/* The driver's bit on an entry's wait handle. */
#define SMP2P_WAIT_MASK 0x1u
/* Entry names hold up to 15 characters and the terminator. */
#define SMP2P_NAME_STRING_LEN 16
#define SMEM_SPARE_IPC1 12
#define SMP2P_KVI_PID 2

/* KVI handle of "/dev/smp2p", -1 when closed; count of successful inits. */
extern int32_t smp2p_handle;
extern uint32_t smp2p_users;

/* Counts a user, opening the driver for the first (process id 2 only;
 * elsewhere 0 without opening).  0, or the open's negative result with the
 * count unchanged. */
int smp2p_kvi_user_init(void);
/* Init group 0: smp2p_kvi_user_init, result unused. */
void smp2p_init(void);
/* Drops a user; the last one closes the driver. */
int smp2p_deinit(void);

int smp2p_create(uint32_t *entry, uint32_t remote_host, const char *name);
int smp2p_register(uint32_t *entry, uint32_t remote_host, const char *name);
int smp2p_write(uint32_t entry, uint32_t value);
int smp2p_modify(uint32_t entry, uint32_t clear_mask, uint32_t set_mask);
int smp2p_modify_ex(uint32_t entry, uint32_t clear_mask, uint32_t set_mask, uint32_t flags);
int smp2p_read(uint32_t entry, uint32_t *value);
/* Blocks until the remote side changes the entry. */
int smp2p_wait(uint32_t entry);
int smp2p_send_ipc_spare_int(uint32_t spare_int);
int smp2p_unsupported(void);
