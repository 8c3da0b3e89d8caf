// The application library's one C entry, which the host program resolves by name.

#include "core/platform/app_entry.h"
#include "features/shell/app_root_view.h"

#include <memory>

extern "C" Q_DECL_EXPORT bool oxlen_app_entry(const oxlen::AppEntryArguments& arguments,
                                              oxlen::AppEntryResult& result) {
    if (arguments.version != oxlen::appEntryVersion) return false;
    try {
        auto root = std::make_unique<oxlen::AppRootView>(arguments.messenger);
        // Without its QML the application has nothing to show.
        if (!root->content()) return false;
        result.rootItem = root.release();
        // Nothing to save yet before an exit.
        result.requestExit = [](std::function<void(bool)> answer) { answer(true); };
        return true;
    } catch (...) {
        return false;
    }
}
