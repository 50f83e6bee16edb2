/*
 * The MAC's stand-alone AES engine (the FIPS engine) in the hardware model,
 * at FIPS_BASE (chips/int/fips.h).
 *
 * The key, configuration, command and data-in registers are plain storage
 * that the engine reads when a start arrives: a write of the run register
 * that sets bit 0 while it was clear runs one block and sets the done bit
 * 1; a write that clears bit 1 clears done (the firmware's
 * acknowledgement).  The engine runs only while the enable bit of the
 * engine-mode register is set.  In engine mode 2 it runs CCM (NIST SP
 * 800-38C) one block at a time, as the command words name the block: the
 * nonce block starts an operation (the nonce's length is the block's
 * valid-byte count; the tag length comes from the configuration's tag
 * code, the payload and AAD lengths from the command words), AAD blocks go
 * into the MAC as written, payload blocks are enciphered or deciphered and
 * MACed (their valid bytes only), and a tag read gives the enciphered tag.
 * A nonce of other than 7 to 13 bytes leaves the operation invalid: its
 * blocks read back as zeros.  In any other mode a start enciphers the
 * data-in block with the forward cipher.  The key is eight words; bit 5 of
 * the engine-mode register says whether all eight or the first four are
 * the key.
 *
 * A real engine finishes within a few bus cycles; the model finishes within
 * the write that starts it.  A test can hold done off for ever.
 *
 * install() adds the block (the image installs it at start, unit tests
 * where they drive the engine).  Callers: image threads through hwio, tests
 * from any thread.
 */
#pragma once

#include <cstdint>

namespace hw_fips {

/* Claims the run register (idempotent); done not held, counts 0, no
 * operation in progress. */
bool install();
void uninstall();
/* Holds the done bit off (true) or lets it come again (false). */
void hold_not_done(bool held);
/* Starts the engine saw since install (a start while disabled counts). */
uint32_t starts();

}  // namespace hw_fips
