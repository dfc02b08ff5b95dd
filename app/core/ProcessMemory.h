#pragma once

// How the process's allocator keeps memory. The media back end starts and
// ends many short-lived threads (each player's streaming, decoding and
// audio threads); with the C library's default of up to eight allocator
// arenas per core, each new thread may open an arena of its own, and the
// pages freed in it stay resident. Opening story after story then grows the
// resident memory although nothing stays alive.
namespace ProcessMemory {

// Caps the allocator at two arenas, so freed memory is reused by the next
// player's threads. Call once, early at start (it only affects arenas made
// afterwards). Does nothing where the C library has no such setting.
void limitAllocatorArenas();

// Hands the allocator's free pages back to the system, once after a view
// that played media has gone (its players' threads have ended by then).
// Does nothing where the C library cannot.
void releaseFreedMemory();

// releaseFreedMemory() a little later, once the closing view's deferred
// deletions and player shutdowns have run.
void releaseFreedMemorySoon();

} // namespace ProcessMemory
