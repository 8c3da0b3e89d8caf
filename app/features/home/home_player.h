#pragma once

// How the home plays: on the window's player page, in the start mode asked, telling the home when
// the page has closed; nothing is pushed once `caller` (the home's view) is gone.

#include "features/home/home_model.h"

class QObject;

namespace oxlen {

class PlayerPages;

HomeModel::Player homePlayer(PlayerPages& player, QObject* caller);

}  // namespace oxlen
