/*
 * Turns argument maps from QML into typed text styles, replacing absent or unusable entries with
 * defaults, and derives a form theme for each base theme on first request.
 */
#include "ui/design/desktop_tokens.h"

namespace oxlen {

namespace {

// The fallback covers both a missing key and a value that does not convert to a valid colour.
QColor colorArg(const QVariantMap& args, const char* name, QColor fallback) {
    const QVariant v = args.value(QLatin1String(name));
    if (!v.isValid()) return fallback;
    const QColor c = v.value<QColor>();
    return c.isValid() ? c : fallback;
}

// A missing key yields an invalid variant, whose conversion fails, so one check covers absent and
// non-numeric values.
double numberArg(const QVariantMap& args, const char* name, double fallback) {
    const QVariant v = args.value(QLatin1String(name));
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : fallback;
}

}  // namespace

TextStyle DesktopTokens::style(const QVariantMap& args) const {
    return desktopTextStyle(colorArg(args, "color", text()), numberArg(args, "letterSpacing", 0),
                            numberArg(args, "size", 13), int(numberArg(args, "weight", 400)));
}

TextStyle DesktopTokens::serif(double size, const QVariantMap& args) const {
    return desktopSerifStyle(size, colorArg(args, "color", text()), numberArg(args, "letterSpacing", 0));
}

TextStyle TvTokens::style(double size, const QVariantMap& args) const {
    TextStyle s =
        tvTextStyle(size, colorArg(args, "color", QColor::fromRgba(0xFFF5F7FA)), int(numberArg(args, "weight", 400)));
    // Tests for the key itself, so an explicit 0 still sets the spacing.
    if (args.contains(QStringLiteral("letterSpacing"))) s = s.withLetterSpacing(numberArg(args, "letterSpacing", 0));
    return s;
}

Theme* DesktopTheme::form(Theme* base) {
    if (!base) return nullptr;
    if (Theme* existing = forms_.value(base)) return existing;
    auto* form = new Theme(ThemeData::desktopForm(base->data()), this);
    forms_.insert(base, form);
    // With form as the context object, the connection ends when form is deleted.
    connect(base, &Theme::changed, form, [base, form] { form->setData(ThemeData::desktopForm(base->data())); });
    // Here base serves only as a key; dropping the entry stops a later theme at the same address
    // from getting this form.
    connect(base, &QObject::destroyed, this, [this, base, form] {
        forms_.remove(base);
        form->deleteLater();
    });
    return form;
}

}  // namespace oxlen

#include "moc_desktop_tokens.cpp"
