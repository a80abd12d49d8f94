#!/bin/sh
# The programs and libraries as built carry Debian's hardening: position-independent executables,
# immediate binding with a read-only relocation table, and the stack protector; and a RUNPATH with no
# empty or relative entry (either searches the working directory for libraries).
# Usage: hardening_test.sh BIN_DIR. Skipped (77) without readelf.
set -eu
bin=$1
command -v readelf >/dev/null || { echo "readelf is missing"; exit 77; }
failed=0
fail() { echo "$1: $2"; failed=1; }

for program in Quillo QuilloControl mailstore reg regsvr; do
  file=$bin/$program
  [ -f "$file" ] || { fail "$program" "not built"; continue; }
  readelf -h "$file" | grep -q 'Type:.*DYN' || fail "$program" "not position-independent"
  readelf -d "$file" | grep -q 'FLAGS_1.*PIE' || fail "$program" "no PIE flag"
  readelf --dyn-syms -W "$file" | grep -q '__stack_chk_fail' || fail "$program" "no stack protector"
done
for file in "$bin"/Quillo "$bin"/QuilloControl "$bin"/mailstore "$bin"/reg "$bin"/regsvr "$bin"/*.so "$bin"/*.dll; do
  [ -f "$file" ] || continue # a program not built is reported above
  name=$(basename "$file")
  readelf -d "$file" | grep -Eq 'BIND_NOW|FLAGS_1.*NOW' || fail "$name" "no immediate binding (-z now)"
  readelf -l "$file" | grep -q 'GNU_RELRO' || fail "$name" "no read-only relocations (-z relro)"
  runpath=$(readelf -d "$file" | sed -n 's/.*(R[UN]*PATH).*\[\(.*\)\]$/\1/p')
  [ -z "$runpath" ] && continue
  printf '%s\n' "$runpath" | tr ':' '\n' | grep -Evq '^(/|\$ORIGIN)' &&
    fail "$name" "RUNPATH [$runpath] has an empty or relative entry"
done
[ "$failed" = 0 ] && echo "all hardened"
exit "$failed"
