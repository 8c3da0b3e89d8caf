/*
 * Both token sets blend by handing themselves, the target and t to the same lerpGadget helper.
 */
#include "ui/design/design_tokens.h"

#include "ui/design/gadget_lerp.h"

namespace oxlen {

AppTokens AppTokens::lerp(const AppTokens& other, double t) const {
    return lerpGadget(*this, other, t);
}

PlayerTokens PlayerTokens::lerp(const PlayerTokens& other, double t) const {
    return lerpGadget(*this, other, t);
}

}  // namespace oxlen

#include "moc_design_tokens.cpp"
