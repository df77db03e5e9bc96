#!/usr/bin/env bash
# Fails on an include that climbs: every folder under src/ may include only itself and the folders
# of the layers beneath it (docs/ARCHITECTURE.md draws them). Prints file, line and both folders.
set -euo pipefail
src="${1:-$(dirname "$0")/../src}"
# Paths are named from the folder above src/ (src/browse/...).
cd "$(dirname "$src")"
src=$(basename "$src")

# The layers from the bottom up; folders on one line stand side by side and do not include
# each other.
layers=(
    "db"
    "seams"
    "print dbui"
    "widgets catalogue"
    "browse exchange"
    "groups reports import"
    "app"
)

declare -A layer
for i in "${!layers[@]}"; do
    for folder in ${layers[$i]}; do
        layer[$folder]=$i
    done
done

status=0
for dir in "$src"/*/; do
    folder=$(basename "$dir")
    if [[ -z "${layer[$folder]+set}" ]]; then
        echo "$dir: a folder in no layer (add it to scripts/check-includes.sh and docs/ARCHITECTURE.md)"
        status=1
        continue
    fi
    while IFS=: read -r file line text; do
        [[ "$text" =~ \"([^/\"]+)/ ]] && target=${BASH_REMATCH[1]}
        [[ "$target" == "$folder" ]] && continue
        if [[ -z "${layer[$target]+set}" ]]; then
            echo "$file:$line: $folder includes $target, a folder in no layer"
            status=1
        elif (( layer[$target] >= layer[$folder] )); then
            echo "$file:$line: $folder includes $target, which is not beneath it"
            status=1
        fi
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' "$dir" || true)
done
if (( status == 0 )); then
    echo "Includes keep to the layers."
fi
exit $status
