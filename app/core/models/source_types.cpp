/*
 * Gives the results of source operations their text forms and builds the two exceptions for a
 * refused source. The memberName overloads supply the bare name, toText puts the enum's name
 * before it, and the first exception wraps the same name in its own text. A new enum value needs a
 * case in its memberName overload, or its text ends after the point.
 */
#include "core/models/source_types.h"

namespace oxlen {

namespace {

// The overloads share one name and are chosen by the enum's type, so equal members such as "busy"
// can occur in several enums without a clash.
QString memberName(SourceSwitchResult result) {
    switch (result) {
        case SourceSwitchResult::switched: return QStringLiteral("switched");
        case SourceSwitchResult::alreadyActive: return QStringLiteral("alreadyActive");
        case SourceSwitchResult::busy: return QStringLiteral("busy");
        case SourceSwitchResult::downloadsActive: return QStringLiteral("downloadsActive");
        case SourceSwitchResult::notFound: return QStringLiteral("notFound");
        case SourceSwitchResult::failed: return QStringLiteral("failed");
    }
    // Without a default label in the switch, compilers can warn about an unhandled member; this
    // return serves only values that match no case.
    return {};
}

QString memberName(SourceRemoveResult result) {
    switch (result) {
        case SourceRemoveResult::removed: return QStringLiteral("removed");
        case SourceRemoveResult::busy: return QStringLiteral("busy");
        case SourceRemoveResult::downloadsActive: return QStringLiteral("downloadsActive");
        case SourceRemoveResult::notFound: return QStringLiteral("notFound");
        case SourceRemoveResult::failed: return QStringLiteral("failed");
    }
    return {};
}

QString memberName(SourceRenameResult result) {
    switch (result) {
        case SourceRenameResult::renamed: return QStringLiteral("renamed");
        case SourceRenameResult::busy: return QStringLiteral("busy");
        case SourceRenameResult::invalidName: return QStringLiteral("invalidName");
        case SourceRenameResult::notFound: return QStringLiteral("notFound");
        case SourceRenameResult::failed: return QStringLiteral("failed");
    }
    return {};
}

QString memberName(ConnectionTestResult result) {
    switch (result) {
        case ConnectionTestResult::ok: return QStringLiteral("ok");
        case ConnectionTestResult::failed: return QStringLiteral("failed");
        case ConnectionTestResult::unsupported: return QStringLiteral("unsupported");
    }
    return {};
}

// A switch even for a single member, so that another reason fits in like those above.
QString memberName(SourceAddBlock block) {
    switch (block) {
        case SourceAddBlock::limit: return QStringLiteral("limit");
    }
    return {};
}

}  // namespace

// The full form is the enum's name, a point and the member, as in "SourceSwitchResult.busy".
QString toText(SourceSwitchResult result) {
    return QStringLiteral("SourceSwitchResult.") + memberName(result);
}
QString toText(SourceRemoveResult result) {
    return QStringLiteral("SourceRemoveResult.") + memberName(result);
}
QString toText(SourceRenameResult result) {
    return QStringLiteral("SourceRenameResult.") + memberName(result);
}
QString toText(ConnectionTestResult result) {
    return QStringLiteral("ConnectionTestResult.") + memberName(result);
}
QString toText(SourceAddBlock block) {
    return QStringLiteral("SourceAddBlock.") + memberName(block);
}

// text() reads reason_, so reason_ must be declared before what_ in the class: members are
// initialized in declaration order, not in the order written here.
SourceAddBlockedException::SourceAddBlockedException(SourceAddBlock reason) : reason_(reason), what_(text().toUtf8()) {}

// For the limit reason this gives "SourceAddBlockedException(limit)".
QString SourceAddBlockedException::text() const {
    return QStringLiteral("SourceAddBlockedException(") + memberName(reason_) + u')';
}

// The message tells only whether the password differs; the profile id is kept in its own member
// and does not appear in the text.
SourceAlreadyAddedException::SourceAlreadyAddedException(QString profileId, bool passwordDiffers)
    : profileId_(std::move(profileId)),
      passwordDiffers_(passwordDiffers),
      what_(passwordDiffers ? "SourceAlreadyAddedException(passwordDiffers: true)"
                            : "SourceAlreadyAddedException(passwordDiffers: false)") {}

}  // namespace oxlen
