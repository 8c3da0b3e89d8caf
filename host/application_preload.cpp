#include "host/application_preload.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace oxlen::host {

ApplicationPreload::ApplicationPreload(std::string library) {
    if (library.empty()) return;
    thread_ = std::thread([library = std::move(library)] {
        // The flags QLibrary loads with, so that its load is the same one; the handle stays open
        // (the host never unloads the library either).
        void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL);
        // The application's own read ahead, on threads of its own, while the toolkit starts.
        if (handle)
            if (auto* prefetch = reinterpret_cast<void (*)()>(dlsym(handle, "oxlen_app_prefetch"))) prefetch();
    });
}

ApplicationPreload::~ApplicationPreload() {
    wait();
}

void ApplicationPreload::wait() {
    if (thread_.joinable()) thread_.join();
}

std::string ApplicationPreload::nextToProgram() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return {};
    const std::string program(path, std::size_t(length));
    const std::size_t slash = program.rfind('/');
    if (slash == std::string::npos) return {};
    return program.substr(0, slash) + "/data/libapp.so";
}

}  // namespace oxlen::host
