#!/bin/bash
# The include rules of the folders under app/: each folder includes only what lies below it
# (util <- models <- net <- services/<area> <- services/app <- ui <- features). Prints every
# include that runs upwards and fails when there is one.
set -u
cd "$(dirname "$0")/.." || exit 2

failed=0
# refuse <folder> <pattern of forbidden includes> <why>
refuse() {
    local folder=$1 pattern=$2 why=$3 hits
    [ -d "$folder" ] || return 0
    hits=$(grep -rnE --include='*.h' --include='*.cpp' "^[[:space:]]*#[[:space:]]*include[[:space:]]+\"($pattern)" "$folder")
    if [ -n "$hits" ]; then
        echo "check-layers: $why:"
        echo "$hits" | sed 's/^/  /'
        failed=1
    fi
}

refuse app/core/util 'core/(models|net|platform|services)/|features/' "util includes only util"
refuse app/core/models 'core/(net|platform|services)/|features/' "models include only util and models"
refuse app/core/net 'core/(platform|services)/|features/' "net includes no platform, service or screen"
for area in app/core/services/*/; do
    area=${area%/}
    [ "$(basename "$area")" = app ] && continue
    refuse "$area" 'core/services/app/' "$(basename "$area") includes nothing of services/app"
done
refuse app/core 'features/|ui/' "the core includes no screen and no control"
refuse app/l10n 'features/|ui/' "the texts include no screen and no control"
refuse app/ui 'features/' "the design system includes no screen"
# The composition root's inside stays inside: screens reach the narrow services.
refuse app/features 'core/services/app/app_core\.h' "screens never include the controller's core"
refuse app/ui 'core/services/app/app_core\.h' "controls never include the controller's core"

if [ "$failed" -ne 0 ]; then
    echo "check-layers: includes run upwards (see docs/architecture.md, Layers)"
    exit 1
fi
echo "check-layers: ok"
