#pragma once

// The application library mapped, relocated and initialised on a thread of its own while the
// program makes its toolkit and its window, so that loading it afterwards finds it loaded. The
// library is looked for where the host loads it from: "data/libapp.so" next to the program. Once
// loaded, its read ahead ("oxlen_app_prefetch", when it has one) starts from that thread.

#include <string>
#include <thread>

namespace oxlen::host {

class ApplicationPreload {
public:
    // Starts loading `library`; nothing when it is empty.
    explicit ApplicationPreload(std::string library);
    // Waits for the load to end.
    ~ApplicationPreload();
    ApplicationPreload(const ApplicationPreload&) = delete;
    ApplicationPreload& operator=(const ApplicationPreload&) = delete;

    // The load has ended (loaded or not: the host's own load reports a failure).
    void wait();

    // "data/libapp.so" in the folder of the running program; empty when that folder is unknown.
    static std::string nextToProgram();

private:
    std::thread thread_;
};

}  // namespace oxlen::host
