#pragma once

namespace oxlen {

// Empties a container and gives its memory back. (`v = {}` on a vector assigns an empty list and
// keeps the capacity.)
template <class Container>
void freeStorage(Container& c) {
    Container().swap(c);
}

}  // namespace oxlen
