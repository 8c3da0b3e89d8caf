#pragma once

// The GL driver allocates state that lives until it is unloaded; unloaded before the leak check of
// a sanitizer build, those blocks look leaked with frames no one can name. Keeping the driver's
// libraries until exit keeps the check to real leaks. Called once the windows have rendered,
// before the exit (the program does so in sanitizer builds only, the tests always).

#include <dlfcn.h>
#include <link.h>

#include <string>

namespace oxlen::host {

inline void keepGlDriverLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("/dri/") != std::string::npos || name.find("libGLX_mesa") != std::string::npos ||
                name.find("libgallium") != std::string::npos || name.find("libLLVM") != std::string::npos) {
                dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
}

}  // namespace oxlen::host
