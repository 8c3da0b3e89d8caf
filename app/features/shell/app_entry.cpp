// The application library's one C entry, which the host program resolves by name.

#include "core/platform/app_entry.h"
#include "features/shell/app_root_view.h"

extern "C" Q_DECL_EXPORT bool oxlen_app_entry(const oxlen::AppEntryArguments& arguments,
                                              oxlen::AppEntryResult& result) {
    if (arguments.version != oxlen::appEntryVersion) return false;
    try {
        result.rootView = new oxlen::AppRootView(arguments.messenger);
        // Nothing to save yet before an exit.
        result.requestExit = [](std::function<void(bool)> answer) { answer(true); };
        return true;
    } catch (...) {
        return false;
    }
}
