#pragma once

// The texts' object (l10n/app_texts.h, made by the root item) as a QML type, so that views can
// name it and qmllint knows its properties.

#include "l10n/app_texts.h"

#include <QtQml/qqml.h>

namespace oxlen {

// The catalog's texts are its base's properties.
struct AppTextsBaseForeign {
    Q_GADGET
    QML_FOREIGN(oxlen::AppTextsBase)
    QML_ANONYMOUS
};

struct AppTextsForeign {
    Q_GADGET
    QML_FOREIGN(oxlen::AppTexts)
    QML_NAMED_ELEMENT(AppTexts)
    QML_UNCREATABLE("made by the root item")
};

}  // namespace oxlen
