// The load and unload entry of the Windows plug-in. The reader keeps all of
// its state in each source record, so loading, unloading and thread
// notifications need no work: the module handle is kept and every
// notification succeeds.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// Kept as the loader hands it over; nothing reads it.
HINSTANCE moduleHandle = nullptr;

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    static_cast<void>(reason);
    static_cast<void>(reserved);
    moduleHandle = instance;
    return TRUE;
}
