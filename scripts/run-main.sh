#!/usr/bin/env bash
# The main job: the headless host loads ZulPlugin23 with the sample configuration, makes and
# selects two walls and a slab, chooses catalog menu 32512, and the browser stand-in plays
# samples/main.session; then the links menus and the IFC menu. Shows a summary.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
mkdir -p "$root/build"
"$root/scripts/build.sh" "$root/build" > "$root/build/build.log" 2>&1 || { tail -50 "$root/build/build.log"; exit 1; }

work="$root/build/main-job"
rm -rf "$work"
mkdir -p "$work/root"
export ZULPLUGIN_ROOT="$work/root"
export ZULHOST_SESSION="$root/samples/main.session"
export ZULHOST_TRANSCRIPT="$work/transcript.txt"

stdbuf -oL -eL "$root/build/out/zulhost23" --log "$work/debug.log" --dump "$work/project.json" \
  "$root/samples/main.scenario" > "$work/host-output.txt" 2>&1 || {
  cat "$work/host-output.txt"
  exit 1
}

section() { printf '\n== %s\n' "$1"; }
section "Launch line, as the browser stand-in received it"
grep '^launch ' "$work/transcript.txt" || true
section "Selection recorded before the launch"
grep '^Selected ' "$work/debug.log" || true
section "Transcript of the session ($work/transcript.txt)"
cat "$work/transcript.txt"
section "Pipe transport output"
cat "$work/host-output.txt"
section "Web pages opened by the links menus"
sed -n '/"openCalls"/,/\]/p' "$work/project.json"
section "Building materials created"
sed -n '/"buildingMaterials": \[/,/"nextIndex"/p' "$work/project.json" | grep -E '"(index|name|id|manufacturer|description|cutFill|cutSurface|cutFillPen)"' || true
section "Composite structures"
jq -r '.attributes.composites[] | "\(.index) \(.name): use flags \(.flags), \(.totalThickness) m, skins " +
  ([.skins[] | "[material \(.buildingMaterial), \(.thickness) m, flags \(.flagBits), pen \(.framePen)]"] | join(" ")) +
  ", line pens " + ([.lines[].linePen | tostring] | join(","))' "$work/project.json"
section "Non-graphical records stored in the preferences"
jq -r '.preferences | if . == null then "none" else "version \(.version), \(.size) bytes:\n\(.text // .base64)" end' \
  "$work/project.json"
section "Elements: structure and IFC data"
jq -r '.elements[] | "\(.name) (\(.type), database \(.database)): \(.structure) \(.composite)" +
  ([.ifcAttributes[]? | "\n  attribute \(.name) (\(.valueType)) = \(.value)"] | join("")) +
  ([.ifcProperties[]? | "\n  property \(.propertySet)/\(.name) (\(.valueType)) = \(.text // .real // .boolean)"] | join(""))' \
  "$work/project.json"
section "Undo steps"
jq -r '.undoSteps[] | "\(.name): \(.changes | length) changes"' "$work/project.json"
section "Alerts"
jq -r '.alerts[] | "\(.title) [\(.buttons | join(" / "))] -> \(.answer)"' "$work/project.json"

# Library objects and details.
section "Library files installed (special folder 13)"
sed -n '/"library": {/,/"parts": \[/p' "$work/project.json" | grep -E '"(folder|path|size)"' || true
section "Library parts registered, with their parameters"
sed -n '/"parts": \[/,/"pendingPart"/p' "$work/project.json" | grep -E '"(index|name|path|value|sectionUpdates|drawing)"' || true
section "Object default"
sed -n '/"objectDefault": {/,/"selection"/p' "$work/project.json" | grep -E '"(libInd|name|value)"' || true
section "Detail window"
sed -n '/"databases": {/,/"library"/p' "$work/project.json" | grep -E '"(id|type|name|ref|database|currentWindow|current)"' || true
section "Debug log ($work/debug.log)"
cat "$work/debug.log"
section "Project document"
echo "$work/project.json"
