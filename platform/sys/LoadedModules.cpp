/*
 * Walks the loaded modules with dl_iterate_phdr, turning each one's PT_LOAD program headers into
 * segments and handing every finished module to the visitor.
 */
#include "platform/sys/LoadedModules.h"

#include <link.h>

namespace plat {

void VisitLoadedModules(const std::function<bool(const LoadedModule&)>& visit)
{
    auto callback = [](dl_phdr_info* info, size_t, void* data) -> int {
        const auto& visitor = *static_cast<const std::function<bool(const LoadedModule&)>*>(data);
        LoadedModule module;
        module.path = info->dlpi_name ? info->dlpi_name : "";
        for (int i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr)& ph = info->dlpi_phdr[i];
            if (ph.p_type != PT_LOAD)
                continue;
            LoadedSegment s;
            // Header addresses are relative to the module's load base, dlpi_addr, so the base is
            // added.
            s.start = reinterpret_cast<const void*>(info->dlpi_addr + ph.p_vaddr);
            s.size = ph.p_memsz;
            s.readable = (ph.p_flags & PF_R) != 0;
            s.writable = (ph.p_flags & PF_W) != 0;
            s.executable = (ph.p_flags & PF_X) != 0;
            module.segments.push_back(s);
        }
        // A nonzero return makes dl_iterate_phdr stop, so a false from the visitor ends the walk.
        return visitor(module) ? 0 : 1;
    };
    ::dl_iterate_phdr(callback, const_cast<void*>(static_cast<const void*>(&visit)));
}

} // namespace plat
