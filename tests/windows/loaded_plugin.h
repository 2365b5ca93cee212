// The plug-in as a Windows host loads it: QXGIFRDR.dll through LoadLibraryA,
// each entry point looked up by name and by ordinal. The load test links no
// import library; the entry points' names in it, which host::drive calls,
// are thunks that call whatever bindEntryPoints last gave them.
#ifndef QXGIF_LOADED_PLUGIN_H
#define QXGIF_LOADED_PLUGIN_H

#include <windows.h>

#include <array>

#include "qxgifrdr.h"

namespace plugin {

constexpr const char *MODULE_FILE = "QXGIFRDR.dll";

struct EntryPoints {
    decltype(&startSrcGIF) start = nullptr;
    decltype(&getGIFobject) getObject = nullptr;
    decltype(&shutDownGIFsrc) shutDown = nullptr;
};

// The exports the host relies on, with their ordinals.
struct Export {
    const char *name;
    WORD ordinal;
};
constexpr std::array<Export, 3> EXPORTS = {{{"startSrcGIF", 1}, {"getGIFobject", 2}, {"shutDownGIFsrc", 3}}};

struct LoadedPlugin {
    HMODULE module = nullptr;
    DWORD loadError = 0;                       // GetLastError after a failed load
    std::array<FARPROC, 3> byName{};           // in the order of EXPORTS
    std::array<FARPROC, 3> byOrdinal{};
    EntryPoints entryPoints;                   // from the ordinals; null where not found
};

// Loads the module once per process (from the program's own folder, where the
// build puts a copy) and looks up every export both ways.
const LoadedPlugin &loadedPlugin();

// Makes startSrcGIF, getGIFobject and shutDownGIFsrc in this program call these.
void bindEntryPoints(const EntryPoints &entryPoints);

} // namespace plugin

#endif
