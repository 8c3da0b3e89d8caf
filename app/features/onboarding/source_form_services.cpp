/*
 * Stores the handed-over services, moving the file picker into place.
 */
#include "features/onboarding/source_form_services.h"

namespace oxlen {

SourceFormServices::SourceFormServices(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {}

}  // namespace oxlen
