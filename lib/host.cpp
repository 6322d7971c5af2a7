// The silent default of the host hooks, and the slot for a program's own.
#include "lib/host.h"

#include "lib/environment.h"

namespace tv {

int HostHooks::os_type() { return os_detect(); }

namespace {
HostHooks silent;
HostHooks* current = &silent;
}  // namespace

void host_hooks_set(HostHooks* hooks) { current = hooks ? hooks : &silent; }
HostHooks& host_hooks() { return *current; }

}  // namespace tv
