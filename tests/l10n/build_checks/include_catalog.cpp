// Compiled by the catalog build checks with OXLEN_TEXT_CATALOG naming one of the catalogs here.
#include "l10n/app_localizations.h"
