#pragma once

namespace tarvelin {

// Keeps what the process holds (the administrator's password, the new passwords) inside it: no
// core dump is written, whatever `ulimit -c` says, and no other process of the same user may
// attach with ptrace or read its memory, environment or descriptors through /proc. Called
// first thing in main(), before any secret exists. Returns false when the system refused; the
// program then stops, since it cannot keep its promise.
bool keepMemoryPrivate();

} // namespace tarvelin
