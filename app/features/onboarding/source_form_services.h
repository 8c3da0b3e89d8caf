#pragma once

// What the welcome screen and the source form reach: the application's state, the source
// operations, the settings (for the language), the texts, the toasts and the file dialog. Made
// once by the application's root and handed to every WelcomeScreenState; it outlives them, so the
// warnings after an add still show when the screen that started it has gone. UI thread only.

#include <QtQml/qqmlregistration.h>
#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace oxlen {

class AppState;
class AppTexts;
class SettingsController;
class SourceOperations;
class ToastCenter;

// Opens the platform's dialog for one playlist file ("m3u", "m3u8"); the chosen file's local path,
// an empty text for a chosen file without one, or none when nothing was chosen.
using PlaylistFilePicker = std::function<QFuture<std::optional<QString>>()>;

class SourceFormServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application's root")
public:
    struct Parts {
        const AppState& state;
        SourceOperations& sources;
        SettingsController& settings;
        const AppTexts& texts;
        ToastCenter& toasts;
        // None: no dialog (nothing is ever chosen).
        PlaylistFilePicker pickFile;
    };

    // Everything in `parts` must outlive this.
    explicit SourceFormServices(Parts parts, QObject* parent = nullptr);

    const Parts& parts() const { return parts_; }
    void setFilePicker(PlaylistFilePicker picker) { parts_.pickFile = std::move(picker); }

private:
    Parts parts_;
};

}  // namespace oxlen
