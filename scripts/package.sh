#!/usr/bin/env bash
# Builds the Debian package with dpkg-buildpackage from a clean copy of this tree and puts
# quillo_VERSION_ARCH.deb (and its .changes, .buildinfo and debug symbols) into build/package.
# The work tree gets nothing but that folder. Install the package with:
#   apt install ./build/package/quillo_*.deb
# Options: --out DIR puts the results there instead; --version V builds as version V (a newer
# changelog entry in the copy, e.g. to try an upgrade); --no-deps skips scripts/install-deps.sh;
# --prebuilt BUILD_DIR packages what that CMake build folder holds instead of compiling again (the
# build profile pkg.quillo.prebuilt, for the package test).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD out=$repo/build/package version='' deps=1 profile=()
while (($#)); do
  case $1 in
    --out) out=$(mkdir -p "$2" && cd "$2" && pwd); shift 2 ;;
    --version) version=$2; shift 2 ;;
    --no-deps) deps=0; shift ;;
    --prebuilt)
      export QUILLO_PREBUILT
      QUILLO_PREBUILT=$(cd "$2" && pwd) profile=(-Ppkg.quillo.prebuilt)
      export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-} noautodbgsym"; shift 2 ;;
    *) echo "package.sh: unknown option $1 (--out DIR, --version V, --no-deps, --prebuilt DIR)" >&2; exit 2 ;;
  esac
done
((deps == 0)) || scripts/install-deps.sh

# dpkg-buildpackage works inside its source folder and writes the results next to it: both lie
# in a scratch folder below the output folder, made afresh each time.
scratch=$out/scratch
rm -rf "$scratch"
mkdir -p "$scratch/quillo"
trap 'rm -rf "$scratch"' EXIT
if git -C "$repo" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # What git tracks or would track, as it is in the tree now (changes not yet committed included).
  git -C "$repo" ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] || [ -L "$file" ] && printf '%s\0' "$file"; done |
    tar -C "$repo" --null --no-recursion -T - -cf - | tar -C "$scratch/quillo" -xf -
else
  tar -C "$repo" --exclude=./build --exclude=./demo -cf - . | tar -C "$scratch/quillo" -xf -
fi

if [ -n "$version" ]; then
  changelog=$scratch/quillo/debian/changelog
  {
    printf 'quillo (%s) stable; urgency=medium\n\n  * Built as version %s by scripts/package.sh.\n\n' "$version" "$version"
    printf ' -- %s  %s\n\n' "$(sed -n 's/^ -- \(.*>\)  .*/\1/p' "$changelog" | head -n1)" "$(date -R)"
    cat "$changelog"
  } >"$changelog.new"
  mv "$changelog.new" "$changelog"
fi

(cd "$scratch/quillo" && dpkg-buildpackage -us -uc -b -j"$(nproc)" "${profile[@]}") >"$out/build.log" 2>&1 || {
  tail -n 60 "$out/build.log" >&2
  echo "package.sh: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
  exit 1
}
mv "$scratch"/*.deb "$scratch"/*.changes "$scratch"/*.buildinfo "$out/"
for ddeb in "$scratch"/*.ddeb; do [ -e "$ddeb" ] && mv "$ddeb" "$out/"; done
ls "$out"/quillo_*.deb
