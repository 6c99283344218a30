#!/usr/bin/env bash
# Fails when an include climbs a layer. The layers, lowest first:
#   store   LORD's and the module's files          includes: store
#   kit     the door kit and the Env seam          includes: store kit
#   game    the run's spine                         includes: store kit game
#   town    the places of the town, welkmo          includes: store kit game town
#   config  WelCfg                                  includes: store kit game config
# Usage: check-layers.sh [ROOT]   (ROOT: the source tree, default: this one)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
declare -A allowed=(
  [store]="store"
  [kit]="store kit"
  [game]="store kit game"
  [town]="store kit game town"
  [config]="store kit game config"
)
status=0
for layer in store kit game town config; do
  [ -d "$root/$layer" ] || continue
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    target=$(sed -E 's/.*#[[:space:]]*include[[:space:]]*"([^"/]*)\/.*/\1/' <<<"$rest")
    case " ${allowed[$layer]} " in
      *" $target "*) ;;
      *)
        echo "${file#"$root"/}:$line: $layer includes $target: ${rest#*:}"
        status=1
        ;;
    esac
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/' "$root/$layer" \
             --include='*.h' --include='*.cc' || true)
done
if [ "$status" -ne 0 ]; then
  echo "An include climbs a layer (tools/check-layers.sh lists what each may include)."
fi
exit "$status"
